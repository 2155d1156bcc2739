// Headless screenshot: copies a swapchain image back to the host and saves it as a binary PPM file.
#pragma once

#include "ScreenshotFiles.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

// Copies image (PRESENT_SRC_KHR layout, left there again) into a linear host-visible image, waits for the copy
// and copies its rows into out. Returns "" when done, otherwise the reason (out then stays as it was). Each
// step's result prints a CHECK line, as the headless screenshot's always have; quiet, only a failed one prints.
std::string readBackImage(VkImage image, int32_t width, int32_t height, VkFormat format, VkDevice device,
                          VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex, FramePixels& out,
                          bool quiet);

// Copies image (PRESENT_SRC_KHR layout, left there again) into a linear host-visible image, waits for the
// copy and writes "<baseName>.ppm" in R, G, B order (through a temporary file, so the name never holds a
// partial image). Prints "Screenshot saved to disk" and returns true when the whole file was written;
// otherwise prints one error line naming the file and the reason and returns false. width and height are
// the swapchain extent in pixels.
bool saveScreenshot(const std::string& baseName, VkImage image, int32_t width, int32_t height, VkFormat format,
                    VkDevice device, VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex);

// The error line of a headless run that ended without drawing a frame it could save (closed before its first
// frame, or while its window showed nothing): names the file, which is left as it was, and why.
void reportMissingScreenshot(const std::string& baseName, int64_t framesDrawn);

// The first memory type of the device allowed by typeBits whose flags contain all wanted flags; fatal if none.
uint32_t findHostVisibleMemoryType(uint32_t typeBits, VkPhysicalDevice physicalDevice, VkMemoryPropertyFlags wanted);
