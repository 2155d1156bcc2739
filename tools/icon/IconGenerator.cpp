// Command-line tool that regenerates the committed desktop icons.
#include "GameIcon.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Fetches the icon as SVG text and as a 256-pixel PNG, then writes both into the directory named
// on the command line. Opening and writing share one check in this helper, because a stream that
// failed to open stays failed and ignores the write.
bool writeFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}

}  // namespace

// Usage: icon_generator <icons directory>  (writes taldor.svg and taldor.png, 256 x 256)
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: %s <assets/icons directory>\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const std::string svg = gameicon::svg();
    const std::vector<uint8_t> png = gameicon::png(256);
    // The SVG goes first and || stops at a failure, so a failed PNG leaves the new SVG behind.
    if (!writeFile(directory + "/taldor.svg", svg.data(), svg.size()) ||
        !writeFile(directory + "/taldor.png", png.data(), png.size())) {
        std::printf("could not write the icons into %s\n", directory.c_str());
        return 1;
    }
    std::printf("wrote taldor.svg and taldor.png into %s\n", directory.c_str());
    return 0;
}
