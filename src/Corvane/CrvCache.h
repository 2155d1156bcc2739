// What start-up keeps between runs in the player's cache folder ($XDG_CACHE_HOME/taldor, else ~/.cache/taldor):
// the SPIR-V of every shader compiled, keyed by everything that changes it, and the driver's pipeline cache. A
// cache can never hurt: a file that is missing, damaged, cut short, written for another compiler or device, or
// unreadable, and a folder that cannot be written, cost at most one warning line a run, and the game then does
// what it does without one. Files are written whole under a temporary name and renamed, so that two games
// starting together share them and a reader never meets a half-written one.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// <XDG_CACHE_HOME>/taldor (an absolute XDG_CACHE_HOME), else <HOME>/.cache/taldor, else empty.
std::filesystem::path crvDefaultCacheFolder();
// The folder the caches use from now on; empty turns them off (nothing is read or written). Until it is set,
// crvDefaultCacheFolder() is used.
void crvSetCacheFolder(const std::filesystem::path& folder);
std::filesystem::path crvGetCacheFolder();
// Warning lines the caches wrote in this run: 0 or 1.
int crvGetCacheWarningCount();
// Forgets the warning and the failed write of the run, as a new run would (tests).
void crvResetCacheWarnings();

// ---- Compiled shaders ----

// The key of one compiled shader: every input that changes its SPIR-V, spelled out in full (the compiler and its
// version, the options it is given, the stage, the source and the text of each file it includes), so that two
// sources never share an entry.
std::string crvShaderCacheKey(std::string_view compiler, std::string_view options, std::string_view stage,
                              std::string_view source, const std::vector<std::string>& includedTexts);
// The text of each file the source names in an #include "..." or #include <...> line, looked up beside the
// including file (folder), each once, in the order met, the included files' own includes after them. A file that
// cannot be read counts as its name alone (the compiler then reports it).
std::vector<std::string> crvIncludedTexts(std::string_view source, const std::filesystem::path& folder);
// The SPIR-V words kept under the key; empty when there are none, or none that can be trusted: a file that is
// not whole, or whose words are no SPIR-V module that can be read, is one warning.
std::optional<std::vector<uint32_t>> crvLoadCachedSpirv(const std::string& key);
// Keeps the words under the key (a failure is one warning, and the run writes nothing more).
void crvStoreCachedSpirv(const std::string& key, const std::vector<uint32_t>& words);

// ---- The driver's pipeline cache ----

// Why pipeline cache data cannot be handed to the device: the header's length, version, vendor ID, device ID or
// pipeline cache UUID differ from what the device says, or the data is shorter than its header; empty when the
// header fits.
std::string crvPipelineCacheHeaderMismatch(const std::vector<uint8_t>& data,
                                           const VkPhysicalDeviceProperties& properties);
// The data kept for the device; empty when there is none or it does not fit (a damaged file or one whose header
// does not fit is one warning).
std::vector<uint8_t> crvLoadPipelineCacheData(const VkPhysicalDeviceProperties& properties);
// Keeps the data for the device.
void crvStorePipelineCacheData(const std::vector<uint8_t>& data, const VkPhysicalDeviceProperties& properties);
// The file the device's pipeline cache is kept in, below the cache folder.
std::filesystem::path crvPipelineCacheFile(const VkPhysicalDeviceProperties& properties);
// The file the key's SPIR-V is kept in, below the cache folder.
std::filesystem::path crvShaderCacheFile(const std::string& key);
