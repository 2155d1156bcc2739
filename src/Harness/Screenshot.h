// Headless screenshot: copies a swapchain image back to the host and saves it as a binary PPM file.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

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
