// Memory type choice for the screenshot's host-readable image.
#include "Log.h"
#include "MemoryType.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <vector>

namespace {

constexpr VkMemoryPropertyFlags deviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags hostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags hostCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags hostCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// Builds a fake device whose type indices follow the order of the list. The braces zero everything
// else, and the list may hold at most VK_MAX_MEMORY_TYPES entries, the size of the array it fills.
VkPhysicalDeviceMemoryProperties memoryTypes(const std::vector<VkMemoryPropertyFlags>& flags)
{
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryTypeCount = static_cast<uint32_t>(flags.size());
    for (size_t i = 0; i < flags.size(); ++i) properties.memoryTypes[i].propertyFlags = flags[i];
    return properties;
}

TEST(MemoryTypeTest, FirstAllowedTypeContainingAllWantedFlags)
{
    const VkPhysicalDeviceMemoryProperties properties =
        memoryTypes({deviceLocal, hostVisible, hostVisible | hostCoherent, hostVisible | hostCoherent | hostCached});
    struct Case {
        uint32_t typeBits;
        VkMemoryPropertyFlags wanted;
        uint32_t expected;
    };
    // Bit i of typeBits allows type i, and a type may have more flags than are wanted. With
    // 0b1011, type 2 would fit but its bit is clear, so the search goes on to type 3, which is
    // cached as well.
    const std::vector<Case> cases = {
        {0b1111, hostVisible | hostCoherent, 2},
        {0b1011, hostVisible | hostCoherent, 3},  // type 2 not allowed by the resource
        {0b1111, hostVisible, 1},
        {0b1111, 0, 0},  // nothing wanted: the first allowed type
        {0b1100, 0, 2},
        {0b1111, deviceLocal, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.typeBits << " wanted " << c.wanted);
        EXPECT_EQ(findHostVisibleMemoryType(c.typeBits, properties, c.wanted), c.expected);
    }
}

TEST(MemoryTypeTest, NoSuitableTypeIsFatalWithItsMessage)
{
    // Of the two types, 0b01 allows only the device-local one, 0b100 points past the end, and 0
    // allows none, so each mask must fail.
    const VkPhysicalDeviceMemoryProperties properties = memoryTypes({deviceLocal, hostVisible | hostCoherent});
    // Bits beyond memoryTypeCount name types that do not exist and must not be chosen.
    for (uint32_t typeBits : {0b01u, 0b100u, 0u}) {
        SCOPED_TRACE(typeBits);
        std::ostringstream console;
        // The fatal path prints before it throws, so the output is caught here. The old buffer has
        // to be put back before console is destroyed, or std::cout would be left with a dangling
        // one.
        std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
        try {
            findHostVisibleMemoryType(typeBits, properties, hostVisible | hostCoherent);
            ADD_FAILURE() << "expected the fatal path";
        } catch (const taldor_log::FatalError& error) {
            EXPECT_STREQ(error.what(), "ERROR: Couldn't find suitable memory.");
        }
        std::cout.rdbuf(previous);
        // Only the start of the output is compared; what follows "(in " is left open.
        EXPECT_EQ(console.str().rfind("ERROR:   ERROR: Couldn't find suitable memory. (in ", 0), 0u) << console.str();
    }
}

}  // namespace
