// The window's icon: the game's own, from its assets, so that task bars and window switchers show it.
#pragma once

#include <cstdint>
#include <vector>

struct GLFWwindow;

// One square RGBA picture of the icon, rows top to bottom.
struct IconPicture {
    int size = 0;
    std::vector<uint8_t> rgba;
};

// The picture and smaller copies of it for small task bars: each half the size of the one before, averaged
// over 2 x 2 pixels, down to 16 pixels. A picture that is not square or not a power of two is returned alone.
std::vector<IconPicture> iconPictures(IconPicture picture);

// The asset the icon is read from, the same file the package installs for the desktop.
inline constexpr const char* windowIconName = "assets/icons/taldor.png";

// Reads the icon and hangs it on the window. A missing or unreadable icon leaves the window without one and
// prints one warning: the game plays on.
void setWindowIcon(GLFWwindow* window);
