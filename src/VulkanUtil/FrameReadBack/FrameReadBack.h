// A frame copied back from the device to the host: the swapchain image the frame was drawn into, read through a
// linear host-visible image, for the headless screenshot and the player's pictures alike.
#pragma once

#include "FramePixels.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

// Copies image (PRESENT_SRC_KHR layout, left there again) into a linear host-visible image, waits for the copy
// and copies its rows into out. Returns "" when done, otherwise the reason (out then stays as it was). Each
// step's result prints a CHECK line, as the headless screenshot's always have; quiet, only a failed one prints.
// A failed Vulkan call ends the game, except, quiet (the player's screenshot, which is optional), a lack of
// memory for what the copy makes (its pool, command buffer, image, memory, mapping): that is returned as the
// reason, with nothing printed. No memory for the host's copy of the rows is returned as the reason either way.
std::string readBackImage(VkImage image, int32_t width, int32_t height, VkFormat format, VkDevice device,
                          VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex, FramePixels& out,
                          bool quiet);

// The first memory type of the device allowed by typeBits whose flags contain all wanted flags; fatal if none.
uint32_t findHostVisibleMemoryType(uint32_t typeBits, VkPhysicalDevice physicalDevice, VkMemoryPropertyFlags wanted);
