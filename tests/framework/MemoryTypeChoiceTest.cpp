// The framework's memory type choice over hand-built memory tables, and its fatal messages.
#include "CrvMemoryTypes.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// These tests run the framework's memory type choice without a GPU. The first feeds
// crvChooseMemoryType hand-built tables and compares the index it returns, or the lack of one. The
// second goes through the two crvRequire functions, where the lack of a fitting type becomes a
// fatal error whose text is checked. Both read the same constant discrete table, so reordering its
// types changes the expected indices in both.
constexpr VkMemoryPropertyFlags deviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags hostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags hostCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags hostCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
// A type must carry both bits to satisfy this as a requirement; type 0 of the discrete table has
// only the visible one and so fails.
constexpr VkMemoryPropertyFlags coherentHost = hostVisible | hostCoherent;
// Being a 64-bit VkDeviceSize, it keeps products such as 16384 * MiB (17179869184) from
// overflowing 32 bits.
constexpr VkDeviceSize MiB = 1024 * 1024;

struct Type {
    VkMemoryPropertyFlags flags;
    uint32_t heap;
};

// Position in each list becomes the heap or type index. Vulkan's arrays are fixed, so a table may
// hold at most 16 heaps and 32 types.
VkPhysicalDeviceMemoryProperties table(const std::vector<VkDeviceSize>& heaps, const std::vector<Type>& types)
{
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryHeapCount = static_cast<uint32_t>(heaps.size());
    for (size_t i = 0; i < heaps.size(); ++i) properties.memoryHeaps[i].size = heaps[i];
    properties.memoryTypeCount = static_cast<uint32_t>(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        properties.memoryTypes[i].propertyFlags = types[i].flags;
        // The index is copied unchecked, which lets a case name heap 3 in a table that has one
        // heap.
        properties.memoryTypes[i].heapIndex = types[i].heap;
    }
    return properties;
}

// A discrete card: a large device-local heap, a small host-visible window into it, and system memory.
const VkPhysicalDeviceMemoryProperties discrete = table(
    {8192 * MiB, 256 * MiB, 16384 * MiB}, {{hostVisible | hostCached, 2},  // listed first: visible but not coherent
                                           {deviceLocal, 0},
                                           {deviceLocal | coherentHost, 1},
                                           {coherentHost, 2},
                                           {coherentHost | hostCached, 2}});

TEST(ChooseMemoryType, RequiredFlagsPreferredFlagsThenTheLargestHeap)
{
    struct Case {
        const char* name;
        VkPhysicalDeviceMemoryProperties properties;
        // Bit i allows type i: 0b11001 allows types 0, 3 and 4. Requiring coherentHost then drops
        // type 0, and types 3 and 4 share heap 2, so the lower index, 3, is expected.
        uint32_t typeBits;
        VkMemoryPropertyFlags required;
        VkMemoryPropertyFlags preferred;
        std::optional<uint32_t> expected;
    };
    // Preferred flags outrank heap size: with mask 0b11101 the image case gets type 2 on the 256
    // MiB heap, although types 0, 3 and 4 sit on 16384 MiB. A zero-size heap outranks nothing:
    // there type 0 has the preferred flag too, yet type 1 is expected.
    const Case cases[] = {
        {"host-coherent buffer skips the non-coherent type listed first", discrete, 0b11111, coherentHost, 0, 3u},
        {"equal heaps: the lower index", discrete, 0b11001, coherentHost, 0, 3u},
        {"only the small window is allowed", discrete, 0b00101, coherentHost, 0, 2u},
        {"non-coherent only: nothing fits a host-coherent buffer", discrete, 0b00001, coherentHost, 0, std::nullopt},
        {"image prefers device-local on the largest heap", discrete, 0b11111, 0, deviceLocal, 1u},
        {"image takes the device-local window when the big heap is not allowed", discrete, 0b11101, 0, deviceLocal, 2u},
        {"image without any device-local type takes the largest heap", discrete, 0b11001, 0, deviceLocal, 0u},
        {"no allowed type", discrete, 0, 0, deviceLocal, std::nullopt},
        {"bits past the type count name nothing", discrete, 0b100000, 0, 0, std::nullopt},
        {"a zero-size heap holds nothing", table({0, 64 * MiB}, {{deviceLocal | coherentHost, 0}, {coherentHost, 1}}),
         0b11, coherentHost, deviceLocal, 1u},
        {"only a zero-size heap fits", table({0, 64 * MiB}, {{coherentHost, 0}, {deviceLocal, 1}}), 0b11, coherentHost,
         0, std::nullopt},
        {"integrated: one heap, everything device-local",
         table({4096 * MiB},
               {{deviceLocal, 0}, {deviceLocal | coherentHost, 0}, {deviceLocal | coherentHost | hostCached, 0}}),
         0b111, coherentHost, 0, 1u},
        {"heap index out of range is skipped", table({64 * MiB}, {{coherentHost, 3}, {coherentHost, 0}}), 0b11,
         coherentHost, 0, 1u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crvChooseMemoryType(c.properties, c.typeBits, c.required, c.preferred), c.expected) << c.name;
    }
}

// Runs a fatal choice with the console captured; returns the bare message and the console.
template <typename Choice>
std::pair<std::string, std::string> fatalChoice(Choice choice)
{
    std::ostringstream console;
    std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
    // Stays in place when choice() returns normally, so the caller's comparison fails with a
    // readable text.
    std::string message = "no fatal error";
    try {
        choice();
    } catch (const taldor_log::FatalError& error) {
        message = error.what();
    }
    // Must happen before the return: console is local, and std::cout would otherwise keep pointing
    // at a destroyed buffer.
    std::cout.rdbuf(previous);
    return {message, console.str()};
}

TEST(RequireMemoryType, FrameworkResourcesGetTheirTypeOrTheirFatalMessage)
{
    VkMemoryRequirements requirements{};
    requirements.size = 4096;
    requirements.alignment = 256;
    requirements.memoryTypeBits = 0b11111;
    EXPECT_EQ(crvRequireHostCoherentMemoryType(discrete, 1000, requirements), 3u);
    EXPECT_EQ(crvRequireImageMemoryType(discrete, requirements), 1u);

    requirements.memoryTypeBits = 0b00011;  // the non-coherent host type and device-local only
    const auto [bufferMessage, bufferConsole] =
        fatalChoice([&] { crvRequireHostCoherentMemoryType(discrete, 1000, requirements); });
    // The brackets hold alignment, type mask and size in that order; the mask 0b00011 prints as 3.
    EXPECT_EQ(bufferMessage, "ERROR: Couldn't find suitable memory of size[1000] and requirements[256, 3, 4096]");
    // rfind with position 0 can match only at the start, so this is a prefix test. The source
    // location after "(in " is left out of the comparison.
    EXPECT_EQ(bufferConsole.rfind("ERROR:   " + bufferMessage + " (in ", 0), 0u) << bufferConsole;

    // The previous mask would not do here, since it allows type 1, which is device-local and suits
    // an image. Only an empty mask rules out everything.
    requirements.memoryTypeBits = 0;
    const auto [imageMessage, imageConsole] = fatalChoice([&] { crvRequireImageMemoryType(discrete, requirements); });
    EXPECT_EQ(imageMessage, "ERROR: Couldn't find suitable memory for image, requirements[256, 0, 4096]");
    EXPECT_EQ(imageConsole.rfind("ERROR:   " + imageMessage + " (in ", 0), 0u) << imageConsole;
}

}  // namespace
