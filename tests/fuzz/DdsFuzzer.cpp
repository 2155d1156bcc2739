// libFuzzer target for the DDS reader: no crash on any input, a consistent image when it parses, and a lossless
// round trip through our writer for every format the writer can express.
#include "DdsReader.h"
#include "DdsWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace {

void require(bool condition)
{
    if (!condition) __builtin_trap();
}

void checkInvariants(const dds::DdsImage& image, size_t inputSize)
{
    require(!image.levels.empty());
    const dds::DdsLevel& top = image.levels[0];
    require(top.width >= 1 && top.height >= 1 && top.width <= dds::maxDimension && top.height <= dds::maxDimension);
    require(image.levels.size() <= size_t(std::bit_width(std::max(top.width, top.height))));
    size_t offset = 0;
    for (size_t i = 0; i < image.levels.size(); ++i) {
        const dds::DdsLevel& level = image.levels[i];
        require(level.width == std::max(1u, top.width >> i) && level.height == std::max(1u, top.height >> i));
        require(level.offset == offset && level.size > 0);
        offset += level.size;
    }
    require(offset == image.data.size());
    require(image.data.size() <= inputSize);
}

void checkRoundTrip(const dds::DdsImage& image, dds::DdsHeaderStyle style)
{
    std::vector<uint8_t> encoded;
    try {
        encoded = dds::encodeDds(image, style);
    } catch (const std::invalid_argument&) {
        return;  // not expressible in this header style
    }
    const auto again = dds::parseDds(encoded);
    require(again.has_value());
    uint32_t expectedFormat = image.format;
    // The DX10 header has one BC1 format, which reads back with alpha.
    if (style == dds::DdsHeaderStyle::Dx10 && expectedFormat == dds::format::bc1RgbUnorm)
        expectedFormat = dds::format::bc1RgbaUnorm;
    require(again->format == expectedFormat);
    require(again->levels.size() == image.levels.size());
    for (size_t i = 0; i < image.levels.size(); ++i)
        require(std::memcmp(&again->levels[i], &image.levels[i], sizeof(dds::DdsLevel)) == 0);
    require(again->data == image.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto image = dds::parseDds(std::span<const uint8_t>(data, size));
    if (!image) return 0;
    checkInvariants(*image, size);
    checkRoundTrip(*image, dds::DdsHeaderStyle::Legacy);
    checkRoundTrip(*image, dds::DdsHeaderStyle::Dx10);
    return 0;
}
