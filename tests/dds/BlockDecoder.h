// Reference decoder for BC1/BC2/BC3 blocks, so tests can look at what our compressed textures really contain.
#pragma once

#include "TextureEncoding.h"

#include <cstdint>
#include <span>

namespace texgen::testing {

// Decodes one level stored in a BC1, BC2 or BC3 Vulkan format (UNORM or sRGB; bytes are returned as stored).
RgbaImage decodeBlocks(std::span<const uint8_t> bytes, uint32_t width, uint32_t height, uint32_t vkFormat);

}  // namespace texgen::testing
