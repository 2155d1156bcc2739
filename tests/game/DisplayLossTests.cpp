// The game's watch on its display connection, against a private X server that is stopped under it.
#include "DisplayLoss.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Last: the X library's macros (None, Bool, Status) would otherwise rename names in the headers above.
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

extern "C" Display* glfwGetX11Display();

namespace {

// A virtual X server of the test's own, so that stopping it touches nothing else. The server picks a free
// display number itself and writes it once it takes connections (-displayfd): no other server starting beside it
// can take the same number.
class PrivateXServer {
public:
    PrivateXServer()
    {
        int numberPipe[2];
        if (pipe2(numberPipe, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            dup2(numberPipe[1], 3);  // dup2 clears close-on-exec
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "320x240x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        // The number and a newline, or the end of the pipe when the server failed; at most a minute.
        std::string number;
        pollfd ready{numberPipe[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&ready, 1, 60'000) == 1 && read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
        close(numberPipe[0]);
        running_ = c == '\n' && !number.empty();
        name_ = running_ ? ":" + number : "(none within a minute)";
    }
    ~PrivateXServer() { stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool running() const { return running_; }
    const std::string& name() const { return name_; }
    void stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string name_;
    pid_t pid_ = -1;
    bool running_ = false;
};

// The device's presentation engine shares the window system's connection and can be the first to find it
// closed, halfway through a frame. The game then asks whether the display is gone: the answer is yes, and the
// X library adds no line of its own to standard error.
TEST(DisplayLossTest, ConnectionFoundClosedByThePresentationEngineFirstIsLostWithoutALineOnStandardError)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start on " << server.name();
    setenv("DISPLAY", server.name().c_str(), 1);
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    watchDisplayConnection();
    EXPECT_FALSE(displayConnectionBroken()) << "the server is still there";

    server.stop();
    // What the presentation engine does: a request with a reply, straight through the connection's XCB side.
    xcb_connection_t* connection = XGetXCBConnection(glfwGetX11Display());
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    ASSERT_NE(xcb_connection_has_error(connection), 0);
    EXPECT_FALSE(displayLost()) << "the X library has not been asked yet";

    // Captured at its file descriptor, where the X library writes its own lines.
    testing::internal::CaptureStderr();
    const bool broken = displayConnectionBroken();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(broken);
    EXPECT_TRUE(displayLost());
    // Like the game, the test leaves the window system as it is: every call would talk to a server that is gone.
}

}  // namespace
