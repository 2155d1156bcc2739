// Console diagnostics: one line per event on standard output, fixed prefixes and a source tail; and the three checks
// of a Vulkan call's result, the only ones the game uses: checkVulkanResult (a CHECK line, and on it goes),
// failOnVulkanError (a failure ends the game: VulkanFailure) and checkVulkanCall (both).
#pragma once

#include <vulkan/vulkan_core.h>

#include <exception>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace taldor_log {

// Thrown by failWithError after its error line is written; what() is the bare message.
class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed Vulkan call, fatal. Its error line ("ERROR:   <what> failed with <VkResult name>", with the place of
// the check) is written by report(), where the failure is caught: there the frame loop first asks whether the
// display went away, which a failure at presentation may mean, and then writes the run's files.
class VulkanFailure : public FatalError {
public:
    VulkanFailure(VkResult result, const std::string& what, const char* file, int line);
    VkResult result() const { return result_; }
    // Writes the error line once, however often it is called (the frame loop reports and then rethrows).
    void report() const;

private:
    VkResult result_;
    mutable bool reported_ = false;
    std::string file_;
    int line_;
};

// Throws the VulkanFailure of a failed call (result below zero); what names the call and what it was for.
[[noreturn]] void failVulkan(VkResult result, const std::string& what, const char* file, int line);
[[noreturn]] void failVulkan(VkResult result, const char* what, const char* file, int line);

// The failure carried by an exception of the Vulkan C++ bindings (their per-result exceptions, named after the
// call that failed), placed at file and line; empty for any other exception.
std::optional<VulkanFailure> vulkanFailureOf(const std::exception& error, const char* file, int line);

// checkVulkanCall: the CHECK line of checkResult for a result that is no failure, VulkanFailure for a failure.
void checkCall(VkResult result, const char* what, const char* file, int line);

// The file name as printed in a source tail: the path cut after its last backslash.
std::string_view sourceName(std::string_view path);

// Writes prefix, message, " (in <file> at line #<line>)", newline; flushes when flush is true.
void writeLine(std::string_view prefix, const std::string& message, const char* file, int line, bool flush = true);

// Writes text and a newline with no prefix or source tail, then flushes.
void writeBareLine(const std::string& text);

// checkVulkanResult: failure line for negative codes, an unflushed "CHECK:" line otherwise.
void checkResult(VkResult result, const char* file, int line);

// Error line, glfwTerminate, then throws FatalError(message).
[[noreturn]] void fail(const std::string& message, const char* file, int line);

}  // namespace taldor_log

// The Vulkan enumerant name of a result, or its signed decimal text (held in one reused buffer).
const char* vulkanResultName(VkResult result);

// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is a chain of << operands, never one expression.
#define TALDOR_COMPOSE(message) (static_cast<std::ostringstream&&>(std::ostringstream{} << message).str())

// Information, warning and error lines; the message may be composed with <<, e.g. logInfo("n: " << n).
#define logInfo(message) ::taldor_log::writeLine("LOG:     ", TALDOR_COMPOSE(message), __FILE__, __LINE__)
#define logWarning(message) ::taldor_log::writeLine("WARNING: ", TALDOR_COMPOSE(message), __FILE__, __LINE__)
#define logError(message) ::taldor_log::writeLine("ERROR:   ", TALDOR_COMPOSE(message), __FILE__, __LINE__)

// Fatal path: error line, window system terminated, FatalError thrown with the bare message.
#define failWithError(message) ::taldor_log::fail(TALDOR_COMPOSE(message), __FILE__, __LINE__)

// Logs the result of a Vulkan call and always continues.
#define checkVulkanResult(result) ::taldor_log::checkResult((result), __FILE__, __LINE__)

// A failed Vulkan call ends the game: VulkanFailure (the error line names what and the result); a success or a
// positive status goes on silently. what is a plain string: the check costs the caller one comparison, and
// everything else of the failure is made in one place (a message composed of values: failVulkan itself).
#define failOnVulkanError(result, what)                                                           \
    do {                                                                                          \
        const VkResult taldorResult_ = (result);                                                  \
        if (taldorResult_ < 0) ::taldor_log::failVulkan(taldorResult_, what, __FILE__, __LINE__); \
    } while (0)

// checkVulkanResult's CHECK line for a success, failOnVulkanError for a failure; what is a plain string.
#define checkVulkanCall(result, what) ::taldor_log::checkCall((result), (what), __FILE__, __LINE__)
