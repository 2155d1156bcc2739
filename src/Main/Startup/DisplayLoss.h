// A display that goes away under the running game: the X server stopped, the player's session ended.
#pragma once

// Replaces the X library's handling of a lost connection (a line of its own on standard error, then the
// process ended on the spot) with a note that the game reads: after this, a lost connection makes the X
// library's calls return without effect, and displayLost() tells. Call once after the window system is up.
void watchDisplayConnection();

// True once the X library has found the connection to the display broken.
bool displayLost();

// displayLost(), after reading from the connection unless the loss is already known: for a failure that may
// have come from the display going away (the device's presentation engine can notice before the X library).
// Only while the window system is up.
bool displayConnectionBroken();

// The one error line of a lost display, naming it as the X library knows it (":99"); while the window system is
// up (a lost display leaves it so).
void reportLostDisplay();

// reportLostDisplay, then FatalError: the window system is not terminated and
// nothing on the device is destroyed, since every such call would talk to a server that is gone.
[[noreturn]] void failOnLostDisplay();
