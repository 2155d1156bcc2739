// A display that goes away under the running game: the X server stopped, the player's session ended.
#include "DisplayLoss.h"

#include "Log.h"

#include <X11/Xlib.h>

#include <atomic>
#include <string>

// The window library's X display. Declared here rather than through its native-access header, which also pulls
// in the headers of X extensions that nothing else of the game needs.
extern "C" Display* glfwGetX11Display();

namespace {

// Set by the X library's handlers, which take no pointer of ours: the one thing they reach. The display itself
// and its name are asked of the window library when needed (its connection stays open, if broken, to the end).
std::atomic<bool> gLost{false};

// Called by the X library when it finds the connection broken; its default prints a line on standard error.
int noteLostConnection(Display* /*display*/)
{
    gLost = true;
    return 0;
}

// Called right after: the default ends the process. Returning lets the game end in its own words; from here
// on the X library's calls on this display return at once.
void carryOnAfterLostConnection(Display* /*display*/, void* /*data*/)
{
    gLost = true;
}

std::string lostDisplayMessage()
{
    Display* display = glfwGetX11Display();
    const char* name = display != nullptr ? XDisplayString(display) : nullptr;
    return "Lost the connection to the display '" + std::string(name != nullptr ? name : "") + "'";
}

}  // namespace

void watchDisplayConnection()
{
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    XSetIOErrorHandler(noteLostConnection);
    XSetIOErrorExitHandler(display, carryOnAfterLostConnection, nullptr);
}

bool displayLost()
{
    return gLost;
}

bool displayConnectionBroken()
{
    // Flushing and reading what the server sent is enough to find a closed connection, and sends no request:
    // once the presentation engine has found the connection broken, a round trip (XSync) would make the X
    // library refuse its request with a line of its own on standard error.
    if (gLost) return true;
    if (Display* display = glfwGetX11Display(); display != nullptr) XPending(display);
    return gLost;
}

void reportLostDisplay()
{
    logError(lostDisplayMessage());
}

void failOnLostDisplay()
{
    reportLostDisplay();
    throw taldor_log::FatalError(lostDisplayMessage());
}
