// Console line layout, flushing, Vulkan result checks, the fatal path and result names.
#include "ConsoleOutput.h"
#include "ConsoleText.h"
#include "Log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vulkan/vulkan.hpp>

#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Captures std::cout and counts how often the stream was flushed.
class CapturingBuffer : public std::stringbuf {
public:
    int flushes = 0;

protected:
    // Flushing an output stream reaches its buffer through this call, so each std::flush or
    // std::endl on std::cout counts once. The base result is passed on because -1 would put the
    // stream into a failed state.
    int sync() override
    {
        ++flushes;
        return std::stringbuf::sync();
    }
};

// Redirects std::cout for the lifetime of the object, so a test that leaves early through a fatal
// check or an exception still gives the console back. Text and flush count add up from
// construction and are not reset by reading them.
class ConsoleCapture {
public:
    ConsoleCapture() : previous_(std::cout.rdbuf(&buffer_)) {}
    // Runs before buffer_ is destroyed, so std::cout does not keep pointing at a dead buffer.
    ~ConsoleCapture() { std::cout.rdbuf(previous_); }
    std::string text() const { return buffer_.str(); }
    int flushes() const { return buffer_.flushes; }

private:
    // Must stay declared before previous_, whose initialiser already hands this buffer to
    // std::cout.
    CapturingBuffer buffer_;
    std::streambuf* previous_;
};

}  // namespace

TEST(Log, LinesHaveFixedPrefixesAndSourceTail)
{
    struct Case {
        const char* prefix;
        std::string written;
        int line;
    };
    ConsoleCapture capture;
    // The expected positions are counted from here: the three log calls must follow directly, one
    // per line, or first, first + 1 and first + 2 no longer match.
    const int first = __LINE__ + 1;
    logInfo("Subtask 1.2 done.");
    logWarning("count " << 3 << " of " << 4.5);
    logError("bad");
    const std::string file = "tests/log/LogTests.cpp";
    EXPECT_EQ(capture.text(), "LOG:     Subtask 1.2 done. (in " + file + " at line #" + std::to_string(first) + ")\n" +
                                  "WARNING: count 3 of 4.5 (in " + file + " at line #" + std::to_string(first + 1) +
                                  ")\n" + "ERROR:   bad (in " + file + " at line #" + std::to_string(first + 2) +
                                  ")\n");
    // One flush for each of the three lines, whatever its level.
    EXPECT_EQ(capture.flushes(), 3);
}

TEST(Log, SourceNameIsCutAfterLastBackslashOnly)
{
    EXPECT_EQ(taldor_log::sourceName("Player/PlayerState/PlayerStateJump.cpp"),
              "Player/PlayerState/PlayerStateJump.cpp");
    EXPECT_EQ(taldor_log::sourceName("C:\\game\\src\\Main.cpp"), "Main.cpp");
    // Forward slashes do not count as separators here, so a directory after the last backslash
    // stays in the name.
    EXPECT_EQ(taldor_log::sourceName("a\\b/c.cpp"), "b/c.cpp");
}

TEST(Log, CheckVulkanResultSuccessIsUnflushedCheckLine)
{
    ConsoleCapture capture;
    const int line = __LINE__ + 1;
    // A positive status that is not VK_SUCCESS still counts as a success and is logged by name.
    checkVulkanResult(VK_SUBOPTIMAL_KHR);
    EXPECT_EQ(capture.text(),
              "CHECK:   Vulkan operation returned status code: VK_SUBOPTIMAL_KHR (in tests/log/LogTests.cpp at line #" +
                  std::to_string(line) + ")\n");
    // Success lines are left in the buffer, unlike the info, warning and error lines, which are
    // flushed one by one.
    EXPECT_EQ(capture.flushes(), 0);
}

TEST(Log, CheckVulkanResultFailureIsFlushedErrorLine)
{
    ConsoleCapture capture;
    const int line = __LINE__ + 1;
    // A failing result is only logged: the call returns, and the checks below run. The line shows
    // the code as digits.
    checkVulkanResult(static_cast<VkResult>(-1000338000));
    EXPECT_EQ(capture.text(), "ERROR:   Vulkan operation was not successful with error code -1000338000 (in "
                              "tests/log/LogTests.cpp at line #" +
                                  std::to_string(line) + ")\n");
    EXPECT_EQ(capture.flushes(), 1);
}

TEST(Log, FailWithErrorWritesLineAndThrowsBareMessage)
{
    ConsoleCapture capture;
    const std::string name = "assets/models/pistol.obj";
    try {
        failWithError("Could not find model file: " << name);
        FAIL() << "failWithError returned";
    } catch (const std::runtime_error& error) {
        // The exception carries the message alone; the prefix and source tail belong to the
        // console line.
        EXPECT_STREQ(error.what(), "Could not find model file: assets/models/pistol.obj");
    }
    // rfind with position 0 can match only at the very start, so this is a "starts with" test that
    // leaves the number after '#' open.
    EXPECT_EQ(
        capture.text().rfind(
            "ERROR:   Could not find model file: assets/models/pistol.obj (in tests/log/LogTests.cpp at line #", 0),
        0u);
    EXPECT_EQ(capture.flushes(), 1);
}

// A failed call throws; its one line is written where it is caught, once, with the place of the check.
TEST(Log, FailOnVulkanErrorThrowsAFailureThatReportsOnce)
{
    ConsoleCapture capture;
    failOnVulkanError(VK_SUCCESS, "vkQueueSubmit");
    failOnVulkanError(VK_SUBOPTIMAL_KHR, "vkQueuePresentKHR");
    EXPECT_EQ(capture.text(), "");  // successes and positive statuses go on silently
    const std::string what = "vkCreateImage (the depth image)";
    // Two further on, because the try line stands between this one and the call.
    const int line = __LINE__ + 2;
    try {
        failOnVulkanError(VK_ERROR_OUT_OF_DEVICE_MEMORY, what.c_str());
        FAIL() << "failOnVulkanError returned";
    } catch (const taldor_log::FatalError& error) {
        // Caught as the general fatal error, as a caller might do, then narrowed to reach the
        // result code and report(). The null check has to be fatal because the pointer is used
        // right after it.
        const auto* failure = dynamic_cast<const taldor_log::VulkanFailure*>(&error);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->result(), VK_ERROR_OUT_OF_DEVICE_MEMORY);
        EXPECT_STREQ(error.what(), "vkCreateImage (the depth image) failed with VK_ERROR_OUT_OF_DEVICE_MEMORY");
        // Throwing alone writes nothing; the line appears only once report() is called.
        EXPECT_EQ(capture.text(), "");
        failure->report();
        // The copy knows that the original has already reported, so its own report() adds neither
        // a line nor a flush.
        const taldor_log::VulkanFailure copy = *failure;
        copy.report();
    }
    // The position is that of the check that failed, not of the call to report().
    EXPECT_EQ(capture.text(), "ERROR:   vkCreateImage (the depth image) failed with VK_ERROR_OUT_OF_DEVICE_MEMORY "
                              "(in tests/log/LogTests.cpp at line #" +
                                  std::to_string(line) + ")\n");
    EXPECT_EQ(capture.flushes(), 1);
}

TEST(Log, CheckVulkanCallKeepsTheCheckLineOfASuccessAndFailsOnAFailure)
{
    ConsoleCapture capture;
    const int line = __LINE__ + 1;
    checkVulkanCall(VK_SUCCESS, "vkCreateSampler");
    EXPECT_EQ(capture.text(), "CHECK:   Vulkan operation returned status code: VK_SUCCESS (in tests/log/LogTests.cpp "
                              "at line #" +
                                  std::to_string(line) + ")\n");
    // Here a failure throws, where checkVulkanResult would log it and return.
    EXPECT_THROW(checkVulkanCall(VK_ERROR_DEVICE_LOST, "vkWaitForFences"), taldor_log::VulkanFailure);
}

// The bindings' per-result exceptions become the same failure, named after the call; others are not one.
TEST(Log, ExceptionsOfTheBindingsAreVulkanFailures)
{
    try {
        vk::resultCheck(vk::Result::eErrorDeviceLost, "vk::Queue::submit");
        FAIL() << "resultCheck returned";
    } catch (const std::exception& error) {
        const auto failure = taldor_log::vulkanFailureOf(error, "Main/main.cpp", 7);
        // Fatal because the optional is dereferenced in the next lines.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->result(), VK_ERROR_DEVICE_LOST);
        EXPECT_STREQ(failure->what(), "Vulkan call vk::Queue::submit failed with VK_ERROR_DEVICE_LOST");
    }
    // Text that looks like a binding's message is not enough, and neither is a system_error whose
    // code comes from another category, as the next check shows.
    EXPECT_FALSE(taldor_log::vulkanFailureOf(std::runtime_error("vk::Queue::submit: no"), "a", 1).has_value());
    EXPECT_FALSE(
        taldor_log::vulkanFailureOf(std::system_error(std::make_error_code(std::errc::io_error), "write"), "a", 1)
            .has_value());
}

// Every name or value from outside that a console line quotes stays one line of printable text: control bytes,
// the C1 controls and every byte of invalid UTF-8 become \xNN; printable UTF-8 (a name in any script) stays.
TEST(ConsoleText, ControlBytesAndInvalidUtf8AreEscapedPrintableUtf8Stays)
{
    struct Case {
        const char* label;
        std::string text;
        std::string printable;
    };
    // The C1 case is split into two literals because a hex escape takes in every hex digit that
    // follows, and would swallow the 2. The nul case passes its length, 4, since the text would
    // otherwise end at the nul. Rejected sequences are escaped byte by byte: \xc0\xaf would decode
    // to 0x2f, a slash in two bytes instead of one, and \xf4\x90\x80\x80 to 0x110000, one past the
    // last code point.
    const std::vector<Case> cases = {
        {"plain", "assets/shaders/floor.vert", "assets/shaders/floor.vert"},
        {"newline", "clone\nshaders", "clone\\x0ashaders"},
        {"escape sequences", "2\x1b[2J\x1b[31m", "2\\x1b[2J\\x1b[31m"},
        {"delete and nul", std::string("a\x7f\0b", 4), "a\\x7f\\x00b"},
        {"two-byte letter", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"three-byte sign", "\xe2\x82\xac 5", "\xe2\x82\xac 5"},
        {"four-byte symbol", "\xf0\x9d\x84\x9e", "\xf0\x9d\x84\x9e"},
        {"backslash kept", "a\\b", "a\\b"},
        {"C1 control sequence introducer",
         "x\xc2\x9b"
         "2J",
         "x\\xc2\\x9b2J"},
        {"stray continuation byte", "a\x80z", "a\\x80z"},
        {"lead byte without its continuation", "a\xc3z", "a\\xc3z"},
        {"sequence cut at the end", "a\xe2\x82", "a\\xe2\\x82"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"byte never in UTF-8", "\xff", "\\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string printable = printableText(c.text);
        EXPECT_EQ(printable, c.printable);
        for (const char byte : printable) {
            // Plain char may be signed, which would make bytes such as 0xc3 negative and fail the
            // comparison with 0x20.
            const auto value = static_cast<unsigned char>(byte);
            EXPECT_TRUE(value >= 0x20 && value != 0x7f) << "control byte " << int{value} << " left in the line";
        }
    }
}

// Script text quoted in an error keeps printable ASCII only; the backslash is escaped too, so the quote reads
// back unambiguously.
TEST(ConsoleText, AsciiOnlyEscapesEveryOtherByteAndTheBackslash)
{
    EXPECT_EQ(printableText("W", PrintableBytes::ascii), "W");
    // The length of 8 covers the embedded nul. Since a backslash turns into \x5c, a literal \x00
    // in the script cannot be mistaken for an escaped nul byte.
    EXPECT_EQ(printableText(std::string("a\0b\x7f\xc3\xa9\\\t", 8), PrintableBytes::ascii),
              "a\\x00b\\x7f\\xc3\\xa9\\x5c\\x09");
}

TEST(Log, VulkanResultNames)
{
    // Codes are held as int because some, such as 6 and -14, stand for results without a name
    // here; those come back as their decimal digits.
    const std::pair<int, const char*> cases[] = {
        {0, "VK_SUCCESS"},
        {5, "VK_INCOMPLETE"},
        {1000001003, "VK_SUBOPTIMAL_KHR"},
        {1000268003, "VK_OPERATION_NOT_DEFERRED_KHR"},
        {1000297000, "VK_PIPELINE_COMPILE_REQUIRED_EXT"},
        {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
        {-13, "VK_ERROR_UNKNOWN"},
        {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
        {-1000011001, "VK_ERROR_VALIDATION_FAILED_EXT"},
        {-1000158000, "VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT"},
        {-1000257000, "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS"},
        {6, "6"},
        {-14, "-14"},
        {-1000338000, "-1000338000"},
    };
    for (const auto& [code, name] : cases) EXPECT_STREQ(vulkanResultName(static_cast<VkResult>(code)), name) << code;
}

// The game's console taken by several threads at once (the sound's set-up, the screenshot writer and the frames all
// write lines): each line arrives whole, never mixed with another's. Run in a child whose console is a pipe.
TEST(Log, LinesFromSeveralThreadsNeverMix)
{
    constexpr int threads = 4;
    constexpr int linesEach = 2000;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child keeps only the write end, moved onto its standard output. This has to happen
        // before the console is routed and before any thread writes.
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[1]);
        taldor_log::routeConsoleOutput();
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([t] {
                // Each thread has its own letter and length, from 40 times 'a' to 70 times 'd', so
                // the lines differ in size and can be told apart.
                const std::string words(40 + 10 * t, static_cast<char>('a' + t));
                for (int i = 0; i < linesEach; ++i) {
                    // Alternates between the two ways of writing a line, so that they are also
                    // tested against each other: 1000 of each per thread.
                    if (i % 2 == 0) {
                        logInfo("thread " << t << " line " << i << ' ' << words);
                    } else {
                        taldor_log::writeBareLine("thread " + std::to_string(t) + " bare " + std::to_string(i));
                    }
                }
            });
        }
        for (std::thread& writer : writers) writer.join();
        std::cout.flush();
        // Leaves without running exit handlers or the rest of the test program, which the child
        // inherited as a copy. It does not flush std::cout either, hence the explicit flush before
        // it.
        _exit(0);
    }
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the stream.
    close(pipeEnds[1]);
    std::string text;
    char chunk[65536];
    // Reads until the child's end closes, and only then waits for it. Waiting first could hang: a
    // pipe holds a limited amount, and the child would block on a full one.
    for (ssize_t got = 0; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The whole line has to match one of the two forms, so a fragment of a line or a second prefix
    // in the middle fails.
    const std::regex whole(
        R"(LOG:     thread ([0-3]) line [0-9]+ ([a-d])+ \(in .+ at line #[0-9]+\)|thread [0-3] bare [0-9]+)");
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_TRUE(std::regex_match(line, whole)) << "a mixed line: " << line;
    }
    // 4 * 2000 = 8000 lines; this catches lines that were lost altogether.
    EXPECT_EQ(count, threads * linesEach);
}
