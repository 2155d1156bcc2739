// The window's input callbacks: each event reaches the input state, and the owners of pause, restart, overlay
// and fullscreen through the window's user pointer (WindowOwners.h).
#pragma once

#include "WindowOwners.h"

// Hangs the owners on the window and installs the key, mouse button and scroll callbacks, in that order. The
// owners must outlive the callbacks' use (the frame loop's end).
void installWindowCallbacks(GLFWwindow* window, WindowOwners& owners);

// What one key event does to the input state and the owners (each owner may be absent); true when the window
// should close. While the round is paused, only the events that reachesPausedGame lets through do anything.
bool handleKeyEvent(WindowOwners& owners, int key, int action, int mods);
// A mouse button pressed or released, with the cursor read at the event. The right button (look) captures the
// pointer while held, unless a script plays: the window hides it and reports unbounded motion, and the window
// system puts it back where it was when the button is let go.
void handleMouseButtonEvent(GLFWwindow* window, WindowOwners& owners, int button, int action);
// The wheel zooms, except while paused. (Mouse buttons keep following the mouse even then, so that none is left
// held when it is let go during a pause: nothing fires or turns while paused.)
void handleScrollEvent(WindowOwners& owners, double yOffset);
