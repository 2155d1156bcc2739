// The window's icon, read from the game's assets.
#include "WindowIcon.h"

#include "FileAccess.h"
#include "Log.h"
#include "PathUtils.h"

#include <GLFW/glfw3.h>
#include <stb_image.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The size test runs before the picture is moved into the list. Sizes that are powers of two above
// 16, with exactly size * size * 4 bytes, are halved: 64 gives 64, 32 and 16, while 48 or 16 comes
// back alone.
std::vector<IconPicture> iconPictures(IconPicture picture)
{
    std::vector<IconPicture> pictures;
    const bool halvable = picture.size > 16 && (picture.size & (picture.size - 1)) == 0 &&
                          picture.rgba.size() == static_cast<std::size_t>(picture.size) * picture.size * 4;
    pictures.push_back(std::move(picture));
    if (!halvable) return pictures;
    while (pictures.back().size > 16) {
        // Taken afresh on each pass, because the push_back at the end may reallocate the list and
        // leave this reference dangling.
        const IconPicture& larger = pictures.back();
        IconPicture smaller;
        smaller.size = larger.size / 2;
        smaller.rgba.resize(static_cast<std::size_t>(smaller.size) * smaller.size * 4);
        const auto at = [&larger](int x, int y, int channel) {
            return static_cast<unsigned>(larger.rgba[(static_cast<std::size_t>(y) * larger.size + x) * 4 + channel]);
        };
        for (int y = 0; y < smaller.size; ++y) {
            for (int x = 0; x < smaller.size; ++x) {
                for (int channel = 0; channel < 4; ++channel) {
                    // The size is even here, so 2 * x + 1 and 2 * y + 1 stay inside the larger
                    // picture.
                    const unsigned sum = at(2 * x, 2 * y, channel) + at(2 * x + 1, 2 * y, channel) +
                                         at(2 * x, 2 * y + 1, channel) + at(2 * x + 1, 2 * y + 1, channel);
                    // Adding 2 rounds to nearest instead of down: 1, 2, 2, 2 sum to 7 and give 2,
                    // not 1. Four times 255 gives 1022 / 4 = 255, so the cast loses nothing.
                    smaller.rgba[(static_cast<std::size_t>(y) * smaller.size + x) * 4 + channel] =
                        static_cast<uint8_t>((sum + 2) / 4);
                }
            }
        }
        pictures.push_back(std::move(smaller));
    }
    return pictures;
}

void setWindowIcon(GLFWwindow* window)
{
    const std::string path = findAssetPath(windowIconName);
    int width = 0;
    int height = 0;
    int channels = 0;
    // Read as every file of the game is (never waiting on a FIFO in its place), then decoded from memory.
    std::string refusal;
    const std::optional<std::string> bytes =
        path.empty() ? std::nullopt : readWholeFile(path, "The window icon", std::uint64_t{16} << 20, &refusal);
    // The decoder takes its length as an int, hence the INT_MAX test. The final 4 asks for RGBA
    // whatever channels the file has, which the size arithmetic below relies on.
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        !bytes || bytes->size() > INT_MAX
            ? nullptr
            : stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()), static_cast<int>(bytes->size()),
                                    &width, &height, &channels, 4),
        stbi_image_free);
    // IconPicture holds a single size, so a picture that is not square is turned away like one
    // that failed to decode.
    if (!pixels || width != height) {
        logWarning("The window has no icon: " << windowIconName << " could not be read"
                                              << (refusal.empty() ? std::string() : " (" + refusal + ")"));
        return;
    }
    IconPicture picture;
    picture.size = width;
    picture.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4);
    std::vector<IconPicture> pictures = iconPictures(std::move(picture));
    std::vector<GLFWimage> images;
    images.reserve(pictures.size());
    // Each GLFWimage only points into the pixels held by pictures, which must therefore stay
    // unchanged until glfwSetWindowIcon has copied them.
    for (IconPicture& each : pictures) images.push_back(GLFWimage{each.size, each.size, each.rgba.data()});
    glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}
