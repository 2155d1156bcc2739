// Console diagnostics: line layout, Vulkan result checks, the fatal path and result names.
#include "Log.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <iostream>
#include <system_error>

namespace taldor_log {

// Composes console lines and sorts Vulkan results by sign into a logged status or a failure. The
// two fatal paths differ in when their line appears: fail writes it before throwing, while a
// VulkanFailure carries its place along silently until report() is called where it is caught.
// vulkanFailureOf brings the exceptions of the C++ bindings into that same type, so one handler
// can treat both alike. All lines with a source tail go through writeLine.
std::string_view sourceName(std::string_view path)
{
    const auto cut = path.find_last_of('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void writeLine(std::string_view prefix, const std::string& message, const char* file, int line, bool flush)
{
    // Composed first and handed over in one piece: the console takes each piece under its lock, so a line from
    // one thread never mixes with another's.
    std::string text;
    text.append(prefix).append(message).append(" (in ").append(sourceName(file)).append(" at line #");
    text.append(std::to_string(line)).append(")\n");
    std::cout << text;
    // Without the flush the line may stay in the stream's buffer until a later one pushes it out;
    // the CHECK lines accept that, while error lines ask for the flush so that they are out before
    // the run ends.
    if (flush) std::cout.flush();
}

void writeBareLine(const std::string& text)
{
    std::cout << (text + '\n');
    std::cout.flush();
}

void checkResult(VkResult result, const char* file, int line)
{
    // Vulkan's error codes are negative; positive ones such as VK_SUBOPTIMAL_KHR are statuses and
    // take the CHECK path below.
    if (result < 0) {
        writeLine(
            "ERROR:   ", std::string("Vulkan operation was not successful with error code ") + vulkanResultName(result),
            file, line);
        return;
    }
    writeLine("CHECK:   ", std::string("Vulkan operation returned status code: ") + vulkanResultName(result), file,
              line, false);
}

// The message and the file name are copied into strings here, so the failure stays valid while it
// travels up the stack, even when the result's name came from the reused buffer.
VulkanFailure::VulkanFailure(VkResult result, const std::string& what, const char* file, int line)
    : FatalError(what + " failed with " + vulkanResultName(result)), result_(result), file_(file), line_(line)
{}

void VulkanFailure::report() const
{
    if (reported_) return;
    // The flag is mutable because report() is const. It belongs to the object: a copy made before
    // this point would still write its own line.
    reported_ = true;
    writeLine("ERROR:   ", what(), file_.c_str(), line_);
}

void failVulkan(VkResult result, const std::string& what, const char* file, int line)
{
    throw VulkanFailure(result, what, file, line);
}

// Taking a plain pointer keeps the building of a std::string out of the code at each check; it
// happens here, once the call has failed.
void failVulkan(VkResult result, const char* what, const char* file, int line)
{
    throw VulkanFailure(result, what, file, line);
}

std::optional<VulkanFailure> vulkanFailureOf(const std::exception& error, const char* file, int line)
{
    // The bindings' exceptions are system errors of their own category; what() is "<call>: <result>".
    const auto* system = dynamic_cast<const std::system_error*>(&error);
    if (system == nullptr || std::string_view(system->code().category().name()) != "vk::Result") return {};
    std::string call = system->what();
    // Cuts at the last ": " so that only the result text goes: "vk::Device::waitIdle:
    // ErrorDeviceLost" leaves "vk::Device::waitIdle", whose own double colons have no space after
    // them.
    if (const auto cut = call.rfind(": "); cut != std::string::npos) call.resize(cut);
    return VulkanFailure(static_cast<VkResult>(system->code().value()), "Vulkan call " + call, file, line);
}

void checkCall(VkResult result, const char* what, const char* file, int line)
{
    // failVulkan does not return, so the CHECK line below is reached only by results of zero or
    // more.
    if (result < 0) failVulkan(result, what, file, line);
    writeLine("CHECK:   ", std::string("Vulkan operation returned status code: ") + vulkanResultName(result), file,
              line, false);
}

void fail(const std::string& message, const char* file, int line)
{
    writeLine("ERROR:   ", message, file, line);
    // Comes after the error line is out and before the throw: code that runs during unwinding
    // finds GLFW already terminated and its windows destroyed.
    glfwTerminate();
    throw FatalError(message);
}

}  // namespace taldor_log

const char* vulkanResultName(VkResult result)
{
    // Switching on the number instead of the enum lets codes be listed whether or not the Vulkan
    // header in use declares them.
    switch (static_cast<long long>(result)) {
    case 0: return "VK_SUCCESS";
    case 1: return "VK_NOT_READY";
    case 2: return "VK_TIMEOUT";
    case 3: return "VK_EVENT_SET";
    case 4: return "VK_EVENT_RESET";
    case 5: return "VK_INCOMPLETE";
    case 1000001003: return "VK_SUBOPTIMAL_KHR";
    case 1000268000: return "VK_THREAD_IDLE_KHR";
    case 1000268001: return "VK_THREAD_DONE_KHR";
    case 1000268002: return "VK_OPERATION_DEFERRED_KHR";
    case 1000268003: return "VK_OPERATION_NOT_DEFERRED_KHR";
    case 1000297000: return "VK_PIPELINE_COMPILE_REQUIRED_EXT";
    case -1: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case -2: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case -3: return "VK_ERROR_INITIALIZATION_FAILED";
    case -4: return "VK_ERROR_DEVICE_LOST";
    case -5: return "VK_ERROR_MEMORY_MAP_FAILED";
    case -6: return "VK_ERROR_LAYER_NOT_PRESENT";
    case -7: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case -8: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case -9: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case -10: return "VK_ERROR_TOO_MANY_OBJECTS";
    case -11: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case -12: return "VK_ERROR_FRAGMENTED_POOL";
    case -13: return "VK_ERROR_UNKNOWN";
    case -1000000000: return "VK_ERROR_SURFACE_LOST_KHR";
    case -1000000001: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case -1000001004: return "VK_ERROR_OUT_OF_DATE_KHR";
    case -1000003001: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
    case -1000011001: return "VK_ERROR_VALIDATION_FAILED_EXT";
    case -1000012000: return "VK_ERROR_INVALID_SHADER_NV";
    case -1000069000: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case -1000072003: return "VK_ERROR_INVALID_EXTERNAL_HANDLE";
    case -1000158000: return "VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT";
    case -1000161000: return "VK_ERROR_FRAGMENTATION";
    case -1000174001: return "VK_ERROR_NOT_PERMITTED_EXT";
    case -1000255000: return "VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT";
    case -1000257000: return "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS";
    default: break;
    }
    // Sixteen bytes hold the longest 32-bit value, -2147483648, with its terminator. The next
    // unlisted code overwrites the text, so a caller that keeps it must copy it.
    static char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(result));
    return buffer;
}
