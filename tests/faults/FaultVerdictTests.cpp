// The fault sweep's verdict, fed crafted runs: every ending the sweep has seen or could see, and which of them
// pass. Each case starts from a run that ended well (or carried on) and changes one thing about it.
#include "FaultVerdict.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using fault_sweep::Ending;
using fault_sweep::Injected;
using fault_sweep::RunRecord;
using fault_sweep::Session;

// Builds a complete binary PPM: a header with one field a line, then three bytes a pixel, all
// 0x40. ppm(4, 3) is "P6\n4\n3\n255\n", 11 bytes, followed by 4 * 3 * 3 = 36 sample bytes, 47 in
// all. Cases that cut or extend the result rely on that exact size.
std::string ppm(int width, int height)
{
    return "P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n" +
           std::string(static_cast<size_t>(width * height * 3), '\x40');
}

// The two faults that most cases inject: one that ends the game and one that it plays through.
// endedWell() and carriedOn() spell out the same function, call number and result in their
// streams, so a change here has to be made there as well.
const Injected bufferFault{"vkCreateBuffer", 2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"};
const Injected acquireFault{"vkAcquireNextImageKHR", 1, "VK_ERROR_OUT_OF_DATE_KHR"};

// Holds both things the verdict looks for in an error line, the function as a word of its own and
// the result. It has no newline at its end; endedWell() adds it.
const std::string bufferErrorLine =
    "ERROR:   vkCreateBuffer (a mesh's) failed with VK_ERROR_OUT_OF_DEVICE_MEMORY (in Geometry/Upload.cpp at line #40)";

// A fatal failure during start-up, before any frame: status 1, its one error line, the older screenshot kept.
RunRecord endedWell()
{
    // Matches bufferFault in every part: the fired line gives call 2 and the call list counts 2
    // calls of vkCreateBuffer. The state report, the per-frame file and the recording stay absent,
    // which is acceptable only because the call list shows no vkAcquireNextImageKHR; the case
    // "files missing after frames" adds 3 of them and expects a failure.
    RunRecord run;
    run.exited = true;
    run.status = 1;
    run.out = "LOG:     Subtask 1.2 done. (in Main/main.cpp at line #80)\n" + bufferErrorLine + "\n";
    run.err = "fault layer: vkCreateBuffer call 2 returns VK_ERROR_OUT_OF_DEVICE_MEMORY\n";
    run.callsMade = {{{"vkCreateBuffer", 2}, {"vkCreateInstance", 1}}};
    // The console above has no "Screenshot saved" line, so the folder must still hold the text put
    // there before the run.
    run.screenshot = fault_sweep::olderScreenshot;
    return run;
}

// An out-of-date swapchain at the first acquire, played through: the session's frames, its files whole.
RunRecord carriedOn()
{
    // Matches acquireFault, and unlike endedWell() leaves a full set of files, since status 0
    // claims that the session was played to its end. Only the recording is absent, which a
    // scripted session may lack and a recorded one may not.
    RunRecord run;
    run.exited = true;
    run.status = 0;
    run.out = "LOG:     Screenshot saved to disk (in Harness/Screenshot.cpp at line #60)\n";
    run.err = "fault layer: vkAcquireNextImageKHR call 1 returns VK_ERROR_OUT_OF_DATE_KHR\n";
    // One acquire more than presents: the first was failed and made again, so 13 acquires give 12
    // presented frames. That is sessionFrames, and the state report below has to show the same
    // number.
    run.callsMade = {{{"vkAcquireNextImageKHR", 13}, {"vkQueuePresentKHR", 12}}};
    run.stateReport = "{\n  \"frames\": 12,\n  \"player\": [0, 1, 0]\n}\n";
    run.frames = "frame,milliseconds\n1,16\n";
    // A new, whole image goes with the "Screenshot saved" line on the console; either without the
    // other would be a contradiction.
    run.screenshot = ppm(4, 3);
    return run;
}

// One row of the table: a run, the fault it is judged against and the ending expected. The run is
// held as a function and not as a record, so that a row can name endedWell itself or a changed()
// version of it.
struct Case {
    const char* label;
    Session session;
    Injected fault;
    std::function<RunRecord()> run;
    Ending expected;
    // Looked for anywhere in the verdict's text, so a fragment is enough. Rows with a good ending
    // leave it empty and it is not checked for them.
    std::string said;  // words of the failure's text, for a failure
};

// Returns a function that makes a new record from the base at each call and then applies the one
// change, so no row can disturb another. Both the base and the change are captured by value,
// because the lambda passed in is a temporary that is gone by the time the loop in the test calls
// the result.
template <typename Change>
std::function<RunRecord()> changed(RunRecord (*base)(), Change change)
{
    return [base, change] {
        RunRecord run = base();
        change(run);
        return run;
    };
}

// Runs the whole table through judge(). Good endings come first, then single departures from them,
// so that each failing row shows which check caught it. A new row should likewise break one thing
// only, or the words it expects may come from another check.
TEST(FaultVerdict, PassesOnlyTheEndingsItCanShowInFull)
{
    const Session scripted = Session::scripted;
    const std::vector<Case> cases = {
        {"a fatal failure reported", scripted, bufferFault, endedWell, Ending::endedWell, ""},
        {"the call named by the C++ bindings", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // Replaces the console text where other rows append to it, because a good
                     // ending needs exactly one error line. createBufferUnique has to be
                     // understood as vkCreateBuffer.
                     run.out = "ERROR:   Vulkan call vk::Device::createBufferUnique failed with "
                               "VK_ERROR_OUT_OF_DEVICE_MEMORY (in Main/main.cpp at line #121)\n";
                 }),
         Ending::endedWell, ""},
        {"the overlay's drawing for a call it makes", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // Names a step of the game and no Vulkan function. It passes because
                     // vkCreateBuffer is among the calls made inside that step; the next row holds
                     // the same line against a call that is not.
                     run.out =
                         "ERROR:   A Vulkan call of the overlay's drawing failed with VK_ERROR_OUT_OF_DEVICE_MEMORY "
                         "(in Overlay/Overlay.cpp at line #47)\n";
                 }),
         Ending::endedWell, ""},
        {"the overlay's drawing for a call it never makes", scripted,
         Injected{"vkQueueSubmit", 3, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
         changed(endedWell,
                 [](RunRecord& run) {
                     // The fired line has to change along with the fault. If it still spoke of
                     // vkCreateBuffer, the row could fail for that and not for the console line it
                     // is meant to test.
                     run.err = "fault layer: vkQueueSubmit call 3 returns VK_ERROR_OUT_OF_DEVICE_MEMORY\n";
                     run.out =
                         "ERROR:   A Vulkan call of the overlay's drawing failed with VK_ERROR_OUT_OF_DEVICE_MEMORY "
                         "(in Overlay/Overlay.cpp at line #47)\n";
                 }),
         Ending::failed, "does not name vkQueueSubmit"},
        {"a swapchain played through", scripted, acquireFault, carriedOn, Ending::carriedOn, ""},
        {"a call past the run's last", scripted, Injected{"vkCreateBuffer", 5, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
         changed(carriedOn,
                 [](RunRecord& run) {
                     // Nothing was failed, so the layer has written nothing. With 4 calls made and
                     // the 5th to be failed, the fault was out of reach, and the run must then
                     // look like an unharmed one, which carriedOn() does.
                     run.err.clear();
                     run.callsMade = {{{"vkCreateBuffer", 4}}};
                 }),
         Ending::notReached, ""},
        {"a function the run never called", scripted, Injected{"vkCreateSampler", 1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
         changed(carriedOn, [](RunRecord& run) { run.err.clear(); }), Ending::notReached, ""},

        {"a crash by signal 6", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // The status of 1 and the proper error line stay in place, to show that
                     // neither of them makes up for a signal.
                     run.exited = false;
                     run.signal = 6;
                 }),
         Ending::failed, "crashed (signal 6)"},
        {"a crash by signal 8 after the error line", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // Here the status is also back at -1, the value RunRecord has when there was
                     // no exit status.
                     run.exited = false;
                     run.status = -1;
                     run.signal = 8;
                 }),
         Ending::failed, "crashed (signal 8)"},
        {"a hang", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // A run killed at the deadline also ends by a signal, here 9. The verdict has
                     // to say "hung" all the same, as "crashed (signal 9)" would hide the cause.
                     run.hung = true;
                     run.exited = false;
                     run.signal = 9;
                 }),
         Ending::failed, "hung"},
        {"a silent end", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) { run.out = "LOG:     Subtask 1.2 done. (in Main/main.cpp at line #80)\n"; }),
         Ending::failed, "0 error lines"},
        {"two error lines", scripted, bufferFault,
         changed(endedWell, [](RunRecord& run) { run.out += "ERROR:   vkCreateImage failed with VK_ERROR_UNKNOWN\n"; }),
         Ending::failed, "2 error lines"},
        {"another call named", scripted, bufferFault,
         changed(
             endedWell,
             [](RunRecord& run) {
                 // Still one error line with the right result; only the function differs, so the
                 // row tests the name alone.
                 run.out =
                     "ERROR:   vkCreateImage (the depth image) failed with VK_ERROR_OUT_OF_DEVICE_MEMORY (in x at line #1)\n";
             }),
         Ending::failed, "does not name vkCreateBuffer"},
        {"a longer call's name", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // vkCreateBufferView begins with vkCreateBuffer, so a plain substring search
                     // would accept this line. The name has to match as a whole word.
                     run.out =
                         "ERROR:   vkCreateBufferView failed with VK_ERROR_OUT_OF_DEVICE_MEMORY (in x at line #1)\n";
                 }),
         Ending::failed, "does not name vkCreateBuffer"},
        {"another call named by the bindings", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // The same mismatch as vkCreateImage above, written the way the bindings
                     // write it.
                     run.out =
                         "ERROR:   Vulkan call vk::Device::createImage failed with VK_ERROR_OUT_OF_DEVICE_MEMORY\n";
                 }),
         Ending::failed, "does not name vkCreateBuffer"},
        {"no call named at all", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // The right result is not enough: without a function or a known step, the
                     // line does not show which call failed.
                     run.out =
                         "ERROR:   Vulkan operation failed with VK_ERROR_OUT_OF_DEVICE_MEMORY (in x at line #1)\n";
                 }),
         Ending::failed, "does not name vkCreateBuffer"},
        {"another result named", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // The function is right and the result differs in one word, HOST for DEVICE,
                     // so results have to be compared in full.
                     run.out = "ERROR:   vkCreateBuffer failed with VK_ERROR_OUT_OF_HOST_MEMORY (in x at line #1)\n";
                 }),
         Ending::failed, "does not name VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {"status 2", scripted, bufferFault, changed(endedWell, [](RunRecord& run) { run.status = 2; }), Ending::failed,
         "status 2"},
        {"status 0 after a failure no game plays through", scripted, bufferFault,
         changed(carriedOn, [](RunRecord& run) { run.err = endedWell().err; }), Ending::failed,
         "status 0 after VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {"a validation error", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // This line begins with "ERROR:" too, so the console now has two such lines.
                     // The words expected show that it has to be recognised as a validation
                     // message and not reported as "2 error lines".
                     run.out += "\nERROR:   messageIdNumber[1], messageIdName[VUID-x], message[a buffer left bound]\n";
                 }),
         Ending::failed, "a validation message"},
        {"a validation warning while carrying on", scripted, acquireFault,
         changed(carriedOn,
                 [](RunRecord& run) {
                     // A warning counts as much as an error, even when the status is 0 and all the
                     // files are whole.
                     run.out +=
                         "\nWARNING: messageIdNumber[2], messageIdName[BestPractices-x], message[an image left]\n";
                 }),
         Ending::failed, "a validation message"},
        {"a word of its own on standard error", scripted, bufferFault,
         changed(endedWell, [](RunRecord& run) { run.err += "terminate called after throwing an instance\n"; }),
         Ending::failed, "standard error: terminate called"},
        {"the fault fired twice", scripted, bufferFault, changed(endedWell, [](RunRecord& run) { run.err += run.err; }),
         Ending::failed, "fired 2 times"},
        {"a torn screenshot", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // With this line the run claims a new screenshot, so the file is judged as an
                     // image and not compared with the older text.
                     run.out += "LOG:     Screenshot saved to disk (in x at line #1)\n";
                     // Keeps 40 of the 47 bytes: the 11 of the header and 29 of the 36 sample
                     // bytes. The header is intact, so only the size gives the cut away.
                     run.screenshot = ppm(4, 3).substr(0, 40);
                 }),
         Ending::failed, "partial screenshot"},
        {"a screenshot that only begins like one", scripted, bufferFault,
         changed(endedWell,
                 [](RunRecord& run) {
                     // Again a claimed screenshot, this time a file with the right first line and
                     // no size to check against.
                     run.out += "LOG:     Screenshot saved to disk (in x at line #1)\n";
                     run.screenshot = "P6\n";
                 }),
         Ending::failed, "partial screenshot"},
        {"the older screenshot overwritten unsaid", scripted, bufferFault,
         changed(endedWell, [](RunRecord& run) { run.screenshot = ppm(4, 3); }), Ending::failed, "stale or partial"},
        {"the screenshot gone", scripted, bufferFault,
         changed(endedWell, [](RunRecord& run) { run.screenshot.reset(); }), Ending::failed, "screenshot is gone"},
        {"a temporary file left", scripted, bufferFault,
         changed(endedWell, [](RunRecord& run) { run.temporaryFileLeft = true; }), Ending::failed, "temporary file"},
        {"files missing after frames", scripted, bufferFault,
         changed(endedWell, [](RunRecord& run) { (*run.callsMade)["vkAcquireNextImageKHR"] = 3; }), Ending::failed,
         "files missing after frames"},
        {"carried on with a torn screenshot", scripted, acquireFault,
         changed(carriedOn, [](RunRecord& run) { run.screenshot->pop_back(); }), Ending::failed,
         "screenshot not whole"},
        {"carried on with an unfinished report", scripted, acquireFault,
         changed(carriedOn, [](RunRecord& run) { run.stateReport = "{\n  \"frames\": 12,\n"; }), Ending::failed,
         "files missing"},
        {"carried on short of the frames", scripted, acquireFault,
         changed(carriedOn, [](RunRecord& run) { run.stateReport = "{\n  \"frames\": 11\n}\n"; }), Ending::failed,
         "short of the session's frames"},
        {"carried on with an error line", scripted, acquireFault,
         changed(carriedOn,
                 [](RunRecord& run) {
                     // The line names the right call and result, so it would suit a run that ended
                     // with status 1. Together with status 0 it contradicts itself: a failure that
                     // was played through is not reported as an error.
                     run.out += "ERROR:   vkAcquireNextImageKHR failed with VK_ERROR_OUT_OF_DATE_KHR\n";
                 }),
         Ending::failed, "status 0 with an error line"},
        {"recorded, the recording unfinished", Session::recorded, acquireFault,
         changed(carriedOn, [](RunRecord& run) { run.recording = "# a recording\n1 key press W\n"; }), Ending::failed,
         "files missing"},
        {"recorded, the recording finished", Session::recorded, acquireFault,
         changed(carriedOn,
                 [](RunRecord& run) { run.recording = "# a recording\n1 key press W\n# end of the recording\n"; }),
         Ending::carriedOn, ""},
        {"not fired, though the call was made", scripted, bufferFault,
         changed(carriedOn,
                 [](RunRecord& run) {
                     // The boundary of "not reached": 2 calls were made and the 2nd was to be
                     // failed, so the layer should have fired. A count equal to the injected call
                     // already means that it was reached.
                     run.err.clear();
                     run.callsMade = {{{"vkCreateBuffer", 2}}};
                 }),
         Ending::failed, "not fired, though the run made 2 calls"},
        {"not fired, and the run ended with no call list", scripted, bufferFault,
         changed(carriedOn,
                 [](RunRecord& run) {
                     // With neither a fired line nor a call list, nothing shows whether the call
                     // was reached. That must not pass as notReached, although the rest of the run
                     // looks unharmed.
                     run.err.clear();
                     run.callsMade.reset();
                 }),
         Ending::failed, "no call list"},
        {"not reached, yet the run failed", scripted, Injected{"vkCreateBuffer", 5, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
         changed(endedWell, [](RunRecord& run) { run.err.clear(); }), Ending::failed, "not reached, yet status 1"},
    };
    // The label is traced because every row fails at the same source lines, and the verdict's own
    // text is printed to show what judge() saw.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fault_sweep::Verdict verdict = fault_sweep::judge(c.session, c.fault, c.run());
        EXPECT_EQ(verdict.ending, c.expected) << verdict.text();
        // Ties good() to the ending, so the two cannot drift apart: true for endedWell, carriedOn
        // and notReached, false for failed.
        EXPECT_EQ(verdict.good(), c.expected != Ending::failed);
        if (c.expected == Ending::failed) {
            EXPECT_NE(verdict.text().find(c.said), std::string::npos) << verdict.text();
        }
    }
}

// A crash passes whatever else the run got right, by any signal the sweep has seen or could.
TEST(FaultVerdict, NoCrashIsAGoodEnding)
{
    // Each signal is tried on both kinds of good run, 16 in all, so a crash is recognised without
    // help from any other flaw in the record.
    for (const int signal : {4, 6, 7, 8, 9, 11, 13, 15}) {
        for (RunRecord (*base)() : {endedWell, carriedOn}) {
            RunRecord run = base();
            // The base's status, 1 or 0, is left as it was: a status means nothing once exited is
            // false.
            run.exited = false;
            run.signal = signal;
            // The fault has to be the one the base record was written for; otherwise its fired
            // line and call list would not fit, and the run would have a second reason to fail.
            const Injected& fault = base == endedWell ? bufferFault : acquireFault;
            const fault_sweep::Verdict verdict = fault_sweep::judge(Session::scripted, fault, run);
            EXPECT_FALSE(verdict.good()) << "signal " << signal << ": " << verdict.text();
            // Compares the whole text, where the table above looks for a fragment. Signal 9 also
            // reads as a crash here, since hung is not set.
            EXPECT_EQ(verdict.text(), "crashed (signal " + std::to_string(signal) + ")");
        }
    }
}

// Compares header and length exactly. ppm(5, 2) needs 5 * 2 * 3 = 30 sample bytes, the number the
// handmade rows below use as well.
TEST(FaultVerdict, AScreenshotIsWholeWhenItsSizeIsWhatItsHeaderSays)
{
    const std::string whole = ppm(5, 2);
    struct PpmCase {
        const char* label;
        std::string bytes;
        bool whole;
    };
    // Header fields may be parted by any white space and by comment lines. A largest value above
    // 255 takes two bytes a sample, so one pixel at 65535 needs 1 * 1 * 3 * 2 = 6 bytes. One byte
    // too many is as wrong as one too few. The row "zero wide" has the 0 sample bytes its header
    // asks for, so a zero size has to be refused for itself.
    const std::vector<PpmCase> cases = {
        {"as the game writes it", whole, true},
        {"fields on one line, with a comment", "P6 5 2\n# made by hand\n255\n" + std::string(30, 'x'), true},
        {"two bytes a sample", "P6\n1\n1\n65535\n" + std::string(6, 'x'), true},
        {"one byte short", whole.substr(0, whole.size() - 1), false},
        {"one byte over", whole + "x", false},
        {"the header alone", "P6\n5\n2\n255\n", false},
        {"cut inside the header", "P6\n5\n", false},
        {"only its first line", "P6\n", false},
        {"empty", "", false},
        {"another kind of file", "P3\n5\n2\n255\n" + std::string(30, 'x'), false},
        {"no white space after the largest value", "P6\n5\n2\n255" + std::string(30, 'x'), false},
        {"no width", "P6\n\n2\n255\n" + std::string(30, 'x'), false},
        {"zero wide", "P6\n0\n2\n255\n", false},
        {"a text in place of a screenshot", fault_sweep::olderScreenshot, false},
    };
    for (const PpmCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fault_sweep::wholePpm(c.bytes), c.whole);
    }
}

// Covers how names in the bindings map to C names, where a wrong match would let an error line
// about another call pass as a good ending.
TEST(FaultVerdict, AnErrorLineNamesACallByItsOwnNameOrTheBindings)
{
    struct NameCase {
        std::string line;
        std::string function;
        bool names;
    };
    // The bindings drop "vk" and move the object's type into the scope, and the C name may hold
    // that type at its end (vkBeginCommandBuffer), in its middle
    // (vkGetPhysicalDeviceSurfaceFormatsKHR) or not at all (vkCreateBuffer). "Unique" is left out
    // of the comparison, and a single createGraphicsPipeline stands for the plural
    // vkCreateGraphicsPipelines. The type still counts: vk::Device::waitIdle is vkDeviceWaitIdle
    // and not vkQueueWaitIdle.
    const std::vector<NameCase> cases = {
        {"vkQueueSubmit (a texture's upload) failed", "vkQueueSubmit", true},
        {"vkQueueSubmit2 failed", "vkQueueSubmit", false},
        {"myvkQueueSubmit failed", "vkQueueSubmit", false},
        {"Vulkan call vk::Queue::submit failed", "vkQueueSubmit", true},
        {"Vulkan call vk::Queue::presentKHR failed", "vkQueuePresentKHR", true},
        {"Vulkan call vk::CommandBuffer::begin failed", "vkBeginCommandBuffer", true},
        {"Vulkan call vk::CommandBuffer::end failed", "vkBeginCommandBuffer", false},
        {"Vulkan call vk::Device::createGraphicsPipelineUnique failed", "vkCreateGraphicsPipelines", true},
        {"Vulkan call vk::Device::allocateCommandBuffersUnique failed", "vkAllocateCommandBuffers", true},
        {"Vulkan call vk::Device::waitIdle failed", "vkDeviceWaitIdle", true},
        {"Vulkan call vk::Device::waitIdle failed", "vkQueueWaitIdle", false},
        {"Vulkan call vk::PhysicalDevice::getSurfaceFormatsKHR failed", "vkGetPhysicalDeviceSurfaceFormatsKHR", true},
        {"Vulkan call vk::Device::createBuffer failed", "vkCreateBufferView", false},
        {"Vulkan call vk::Device::createBufferView failed", "vkCreateBuffer", false},
        {"Vulkan call vk::Device:: failed", "vkCreateBuffer", false},
        {"a vk::Device::createBuffer failed", "vkCreateBuffer", true},
        {"Vulkan operation failed", "vkCreateBuffer", false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.line + " / " + c.function);
        EXPECT_EQ(fault_sweep::namesCall(c.line, c.function), c.names);
        // No line in this table names a step of the game, so the wider check must give the same
        // answer as namesCall.
        EXPECT_EQ(fault_sweep::errorLineNamesCall(c.line, c.function), c.names);
    }
}

// Steps that make calls the game cannot see name those calls and no others.
TEST(FaultVerdict, AStepOfTheGameNamesOnlyTheCallsMadeInsideIt)
{
    struct StepCase {
        std::string line;
        std::string function;
        bool names;
    };
    // Each step is paired with a call made inside it and with one that is not, so a step cannot
    // excuse just any failure. vkCreateDeviceLater shows that a step's name, too, has to match as
    // a whole word.
    const std::vector<StepCase> cases = {
        {"A Vulkan call of the overlay's drawing failed", "vkFlushMappedMemoryRanges", true},
        {"A Vulkan call of the overlay's drawing failed", "vkQueuePresentKHR", false},
        {"glfwCreateWindowSurface (the window's Vulkan surface) failed", "vkCreateXcbSurfaceKHR", true},
        {"glfwCreateWindowSurface (the window's Vulkan surface) failed", "vkCreateSwapchainKHR", false},
        {"vkCreateDevice failed", "vkEnumerateDeviceExtensionProperties", true},
        {"vkCreateDeviceLater failed", "vkEnumerateDeviceExtensionProperties", false},
        {"vkCreateDevice failed", "vkEnumeratePhysicalDevices", false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.line + " / " + c.function);
        // The line never names the function itself, so a true answer below can come only from the
        // step.
        EXPECT_FALSE(fault_sweep::namesCall(c.line, c.function));
        EXPECT_EQ(fault_sweep::errorLineNamesCall(c.line, c.function), c.names);
    }
}

}  // namespace
