// Binary PPM output of a mapped 4-byte-per-pixel image, as the headless screenshot writes it.
#include "PpmWriter.h"

#include "CheckedFileWriter.h"

#include <vector>

std::string ppmHeader(int32_t width, int32_t height)
{
    return "P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n";
}

std::string writePpmFile(const std::string& path, const uint8_t* pixels, int32_t width, int32_t height, size_t rowPitch,
                         bool swapRedBlue)
{
    CheckedFileWriter file(path);
    file.write(ppmHeader(width, height));

    const size_t redByte = swapRedBlue ? 2 : 0;
    const size_t blueByte = swapRedBlue ? 0 : 2;
    std::vector<char> row(static_cast<size_t>(width > 0 ? width : 0) * 3);
    const uint8_t* rowStart = pixels;
    for (int32_t y = 0; y < height && file.failure().empty(); ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* pixel = rowStart + static_cast<size_t>(x) * 4;
            char* out = row.data() + static_cast<size_t>(x) * 3;
            out[0] = static_cast<char>(pixel[redByte]);
            out[1] = static_cast<char>(pixel[1]);
            out[2] = static_cast<char>(pixel[blueByte]);
        }
        file.write(row.data(), row.size());
        // The driver may pad rows; the pitch, not width * 4, finds the next one.
        rowStart += rowPitch;
    }
    file.finish();
    return file.failure();
}
