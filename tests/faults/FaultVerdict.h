// The fault sweep's judgement of one run: what the game printed and left behind after one Vulkan call was failed
// through the fault layer, held against the call and result injected. A run is good only when it shows one of
// the endings below in full; anything else, whatever it is, is a failure that says what it saw.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace fault_sweep {

// The frames each swept session plays.
inline constexpr int64_t sessionFrames = 12;
// What each run's folder holds as shot.ppm before the run: the run may leave it or replace it whole.
inline constexpr const char* olderScreenshot = "an older screenshot of the same name\n";

// The scripted session (a shader reload, fullscreen and back) and the recorded one (--record_input), whose
// recording must be finished whatever ended the run.
enum class Session { scripted, recorded };

// The n-th call of a function failed with a result (as the layer's rule TALDOR_FAULT=function:call:result).
struct Injected {
    std::string function;
    uint64_t call = 0;
    std::string result;
};

// What one run left: how it ended, its two streams, and the files in its folder (absent when not there).
struct RunRecord {
    bool hung = false;                                         // still running at the deadline, and killed
    bool exited = false;                                       // ended by exit(), not by a signal
    int status = -1;                                           // the exit status when exited
    int signal = 0;                                            // the signal that ended it, when not exited
    std::string out;                                           // standard output: the console
    std::string err;                                           // standard error: the fault layer's lines only
    std::optional<std::map<std::string, uint64_t>> callsMade;  // the layer's call list: function -> calls
    std::optional<std::string> stateReport;
    std::optional<std::string> frames;  // the per-frame file
    std::optional<std::string> recording;
    std::optional<std::string> screenshot;
    bool temporaryFileLeft = false;
};

// The good endings, each shown in full by the run; every other ending is failed, with what was seen.
enum class Ending {
    endedWell,   // status 1 after one error line naming the call and its result, the files whole or untouched
    carriedOn,   // a failure the game plays through (an out-of-date or suboptimal swapchain), the session complete
    notReached,  // the run made fewer calls of the function than the one to fail, and ended as an unharmed run
    failed,
};

struct Verdict {
    Ending ending = Ending::failed;
    std::string what;  // for a failure, what was wrong

    bool good() const;
    // "ended well", "carried on", "not reached", or the failure's own words.
    std::string text() const;
};

Verdict judge(Session session, const Injected& fault, const RunRecord& run);

// The line the layer writes to standard error when it fails the call (without its "fault layer: " prefix).
std::string firedLine(const Injected& fault);

// A binary PPM ("P6", width, height, largest value, one white-space byte) whose size is what its header says.
bool wholePpm(const std::string& bytes);

// Whether a console line names the Vulkan function: by its own name as a word, or by the name the C++ bindings
// give it ("vk::Device::createBufferUnique" names vkCreateBuffer, "vk::Queue::submit" vkQueueSubmit).
bool namesCall(const std::string& line, const std::string& function);

// namesCall, or the line names a step of the game that makes the call inside it where the game cannot see it
// (the overlay's drawing backend, the window system's surface, the device's creation).
bool errorLineNamesCall(const std::string& line, const std::string& function);

}  // namespace fault_sweep
