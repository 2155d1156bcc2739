#include "FaultVerdict.h"

#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace fault_sweep {

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool identifierCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The identifier that starts at text[at], or empty.
std::string identifierAt(const std::string& text, size_t at)
{
    size_t end = at;
    while (end < text.size() && identifierCharacter(text[end])) ++end;
    return text.substr(at, end - at);
}

bool hasWord(const std::string& text, const std::string& word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !identifierCharacter(text[at - 1]);
        const bool endsWord = at + word.size() == text.size() || !identifierCharacter(text[at + word.size()]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

// The C names a bindings' method of a handle can stand for: the method's name after "vk", its first letter
// raised, with the handle's name somewhere in it or not (vkQueueSubmit, vkBeginCommandBuffer,
// vkGetPhysicalDeviceSurfaceFormatsKHR), and the plural of a call made for one (vkCreateGraphicsPipelines).
bool bindingsNameFor(const std::string& handle, std::string method, const std::string& function)
{
    if (method.empty() || handle.empty()) return false;
    if (method.ends_with("Unique")) method.resize(method.size() - 6);
    if (method.empty()) return false;
    method[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(method[0])));
    const std::string spoken = "vk" + method;
    std::vector<std::string> forms{function};
    if (const size_t at = function.find(handle, 2); at != std::string::npos) {
        forms.push_back(std::string(function).erase(at, handle.size()));
    }
    for (size_t i = 0, count = forms.size(); i < count; ++i) {
        if (forms[i].ends_with('s')) forms.push_back(forms[i].substr(0, forms[i].size() - 1));
    }
    for (const std::string& form : forms) {
        if (form == spoken) return true;
    }
    return false;
}

// The frame count of a state report ("frames": n), or -1.
int64_t framesPlayed(const std::string& stateReport)
{
    const std::string key = "\"frames\":";
    const size_t at = stateReport.find(key);
    if (at == std::string::npos) return -1;
    return std::strtoll(stateReport.c_str() + at + key.size(), nullptr, 10);
}

// A file the game finished: its last character before any newlines is the one given (a JSON object's brace).
bool endsWith(const std::optional<std::string>& text, char lastCharacter)
{
    if (!text) return false;
    const size_t end = text->find_last_not_of('\n');
    return end != std::string::npos && (*text)[end] == lastCharacter;
}

bool wholeLines(const std::optional<std::string>& text)
{
    return text && !text->empty() && text->back() == '\n';
}

// Steps the game names in its error line in place of the Vulkan calls made inside them, which it cannot see: the
// overlay's drawing backend checks its calls through one callback given the result alone; the window system
// creates the surface for its platform; the loader asks for the device's extensions while creating it. A line
// naming one of these speaks for those calls and no others.
struct StepOfCalls {
    const char* named;
    std::set<std::string> calls;
};

const std::vector<StepOfCalls>& stepsOfCalls()
{
    static const std::vector<StepOfCalls> steps = {
        {"A Vulkan call of the overlay's drawing",
         {"vkAllocateCommandBuffers",
          "vkAllocateDescriptorSets",
          "vkAllocateMemory",
          "vkBindBufferMemory",
          "vkBindImageMemory",
          "vkCreateBuffer",
          "vkCreateCommandPool",
          "vkCreateDescriptorSetLayout",
          "vkCreateFence",
          "vkCreateFramebuffer",
          "vkCreateGraphicsPipelines",
          "vkCreateImage",
          "vkCreateImageView",
          "vkCreatePipelineLayout",
          "vkCreateRenderPass",
          "vkCreateSampler",
          "vkCreateSemaphore",
          "vkCreateShaderModule",
          "vkCreateSwapchainKHR",
          "vkDeviceWaitIdle",
          "vkFlushMappedMemoryRanges",
          "vkGetPhysicalDeviceSurfaceCapabilitiesKHR",
          "vkGetSwapchainImagesKHR",
          "vkMapMemory"}},
        {"glfwCreateWindowSurface", {"vkCreateXcbSurfaceKHR", "vkCreateXlibSurfaceKHR", "vkCreateWaylandSurfaceKHR"}},
        {"vkCreateDevice", {"vkEnumerateDeviceExtensionProperties"}},
    };
    return steps;
}

Verdict failure(std::string what)
{
    return {Ending::failed, std::move(what)};
}

}  // namespace

bool Verdict::good() const
{
    switch (ending) {
    case Ending::endedWell:
    case Ending::carriedOn:
    case Ending::notReached: return true;
    case Ending::failed: return false;
    }
    return false;
}

std::string Verdict::text() const
{
    switch (ending) {
    case Ending::endedWell: return "ended well";
    case Ending::carriedOn: return "carried on";
    case Ending::notReached: return "not reached";
    case Ending::failed: return what;
    }
    return what;
}

std::string firedLine(const Injected& fault)
{
    return fault.function + " call " + std::to_string(fault.call) + " returns " + fault.result;
}

bool wholePpm(const std::string& bytes)
{
    if (!bytes.starts_with("P6")) return false;
    size_t at = 2;
    uint64_t fields[3] = {};
    for (uint64_t& field : fields) {
        // White space, and comments from '#' to the end of their line, between the fields.
        bool separated = false;
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(static_cast<unsigned char>(bytes[at])) != 0) {
                ++at;
            } else {
                break;
            }
            separated = true;
        }
        if (!separated || at == bytes.size() || std::isdigit(static_cast<unsigned char>(bytes[at])) == 0) return false;
        for (; at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) != 0; ++at) {
            field = field * 10 + static_cast<uint64_t>(bytes[at] - '0');
            if (field > 1'000'000) return false;
        }
    }
    const auto [width, height, largest] = fields;
    if (width == 0 || height == 0 || largest == 0 || largest > 65535) return false;
    // One white-space byte ends the header; the samples follow, one or two bytes each.
    if (at == bytes.size() || std::isspace(static_cast<unsigned char>(bytes[at])) == 0) return false;
    ++at;
    const uint64_t sampleBytes = largest < 256 ? 1 : 2;
    return bytes.size() - at == width * height * 3 * sampleBytes;
}

bool namesCall(const std::string& line, const std::string& function)
{
    if (function.empty()) return false;
    if (hasWord(line, function)) return true;
    for (size_t at = line.find("vk::"); at != std::string::npos; at = line.find("vk::", at + 1)) {
        if (at > 0 && identifierCharacter(line[at - 1])) continue;
        const std::string handle = identifierAt(line, at + 4);
        const size_t methodAt = at + 4 + handle.size();
        if (line.compare(methodAt, 2, "::") != 0) continue;
        if (bindingsNameFor(handle, identifierAt(line, methodAt + 2), function)) return true;
    }
    return false;
}

bool errorLineNamesCall(const std::string& line, const std::string& function)
{
    if (namesCall(line, function)) return true;
    for (const StepOfCalls& step : stepsOfCalls()) {
        if (hasWord(line, step.named) && step.calls.contains(function)) return true;
    }
    return false;
}

Verdict judge(Session session, const Injected& fault, const RunRecord& run)
{
    if (run.hung) return failure("hung");
    if (!run.exited) return failure("crashed (signal " + std::to_string(run.signal) + ")");

    // Standard error holds the layer's line for the call it failed, and nothing else.
    const std::string fired = "fault layer: " + firedLine(fault);
    int firings = 0;
    for (const std::string& line : linesOf(run.err)) {
        if (line == fired) {
            ++firings;
        } else {
            return failure("standard error: " + line);
        }
    }
    if (firings > 1) return failure("the fault fired " + std::to_string(firings) + " times");

    std::vector<std::string> errorLines;
    for (const std::string& line : linesOf(run.out)) {
        if (line.find("messageIdNumber[") != std::string::npos) return failure("a validation message: " + line);
        if (line.starts_with("ERROR:")) errorLines.push_back(line);
    }

    if (firings == 0) {
        // Not reached: the run made fewer calls of the function, and so ran unharmed to its end.
        if (!run.callsMade) return failure("not fired, and no call list");
        const auto made = run.callsMade->find(fault.function);
        const uint64_t calls = made == run.callsMade->end() ? 0 : made->second;
        if (calls >= fault.call) {
            return failure("not fired, though the run made " + std::to_string(calls) + " calls");
        }
        if (run.status != 0 || !errorLines.empty()) {
            return failure("not reached, yet status " + std::to_string(run.status) + " and " +
                           std::to_string(errorLines.size()) + " error lines");
        }
        return {Ending::notReached, {}};
    }

    if (run.temporaryFileLeft) return failure("a temporary file was left");
    // A recording the game finished ends with its end line, whatever ended the run.
    const bool recordingFinished =
        session == Session::scripted || (run.recording && run.recording->ends_with("# end of the recording\n"));
    const bool reportWhole = endsWith(run.stateReport, '}');
    const bool framesWhole = wholeLines(run.frames);

    if (run.status == 0) {
        const bool playable = fault.result == "VK_ERROR_OUT_OF_DATE_KHR" || fault.result == "VK_SUBOPTIMAL_KHR";
        if (!playable) return failure("status 0 after " + fault.result);
        if (!errorLines.empty()) return failure("status 0 with an error line: " + errorLines.front());
        if (!reportWhole || !framesWhole || !recordingFinished) return failure("status 0, files missing");
        if (!run.screenshot || !wholePpm(*run.screenshot)) return failure("status 0, the screenshot not whole");
        // A frame whose acquire found the swapchain out of date showed nothing; one more takes its place.
        if (framesPlayed(*run.stateReport) < sessionFrames) return failure("status 0 short of the session's frames");
        return {Ending::carriedOn, {}};
    }

    if (run.status != 1) return failure("status " + std::to_string(run.status));
    if (errorLines.size() != 1) return failure(std::to_string(errorLines.size()) + " error lines");
    const std::string& errorLine = errorLines.front();
    const std::string failedWith = "failed with " + fault.result;
    const size_t at = errorLine.find(failedWith);
    if (at == std::string::npos ||
        (at + failedWith.size() < errorLine.size() && identifierCharacter(errorLine[at + failedWith.size()]))) {
        return failure("the error line does not name " + fault.result + ": " + errorLine);
    }
    if (!errorLineNamesCall(errorLine, fault.function)) {
        return failure("the error line does not name " + fault.function + ": " + errorLine);
    }
    const bool playedFrames = run.callsMade && run.callsMade->contains("vkAcquireNextImageKHR") &&
                              run.callsMade->at("vkAcquireNextImageKHR") > 0;
    if (playedFrames && (!reportWhole || !framesWhole || !recordingFinished)) {
        return failure("files missing after frames were played");
    }
    // The screenshot is the older one, untouched, or the frame the run drew last, saved whole.
    const bool saved = run.out.find("Screenshot saved to disk") != std::string::npos;
    if (!run.screenshot) return failure("the screenshot is gone");
    if (saved ? !wholePpm(*run.screenshot) : *run.screenshot != olderScreenshot) {
        return failure("a stale or partial screenshot");
    }
    return {Ending::endedWell, {}};
}

}  // namespace fault_sweep
