// Writer for DDS texture files, the counterpart of DdsReader: used by our texture generator and the tests.
#pragma once

#include "DdsReader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dds {

// Which header describes the pixel format: the legacy FourCC/bit-mask form or the DX10 extension header.
enum class DdsHeaderStyle { Legacy, Dx10 };

// Serialises image (format, levels with consecutive offsets, data) into a complete DDS file.
// Writable formats: BC1 RGB/RGBA, BC2, BC3, R8G8B8A8 and B8G8R8A8, UNORM in both styles and sRGB in the DX10
// style only (the legacy header cannot say sRGB). BC1 RGB and RGBA share one DX10 format, read back as RGBA.
// Throws std::invalid_argument for another format or levels that are not the full-or-partial chain of level 0.
std::vector<uint8_t> encodeDds(const DdsImage& image, DdsHeaderStyle style);

// Writes bytes to path, replacing the file; false when the file cannot be written.
bool writeBinaryFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace dds
