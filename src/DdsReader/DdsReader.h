// Reader for DDS texture files: header (with the DX10 extension), block-compressed and plain formats, mip levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dds {

// One mip level of layer 0, face 0: its extent and where its bytes lie in DdsImage::data.
struct DdsLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t offset = 0;
    size_t size = 0;
};

// A parsed 2D texture. format holds the Vulkan format number of the stored data (for example 131 for BC1 RGB
// UNORM, 37 for R8G8B8A8_UNORM); formats the reader recognises but cannot map stay VK_FORMAT_UNDEFINED (0).
struct DdsImage {
    uint32_t format = 0;
    std::vector<DdsLevel> levels;  // level 0 first; never empty in a parsed image
    std::vector<uint8_t> data;     // all level bytes of layer 0, face 0
};

// Parses a DDS file held in memory; std::nullopt for anything malformed, truncated or absurd. Never throws.
std::optional<DdsImage> parseDds(std::span<const uint8_t> bytes);

// Reads and parses a file; std::nullopt when it cannot be read or does not parse.
std::optional<DdsImage> loadDdsFile(const std::string& path);

} // namespace dds
