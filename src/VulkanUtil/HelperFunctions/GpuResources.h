// The steps every plain-Vulkan resource of the game shares: the one-time submit tail, an image with its own
// memory and view, and a sampler's settings (the memory-type search is crvFirstFittingMemoryType). None of
// them logs: each returns the results of its Vulkan calls, so that every caller checks (and reports in its own
// file) what it always did.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

// ---- One-time submission ----

// The results of the calls of submitOneTimeCommandsAndWait, in call order.
struct OneTimeSubmitResults {
    VkResult ending = VK_SUCCESS;
    VkResult fenceCreation = VK_SUCCESS;
    VkResult submission = VK_SUCCESS;
    VkResult wait = VK_SUCCESS;
};

// Ends the command buffer (begun with beginOneTimeCommandBuffer), submits it alone to the queue with a fresh
// fence and waits for that fence without a time limit, then destroys the fence and frees the command buffer
// back to its pool. Only this submission is waited for, not the whole queue. Without a fence (its creation
// failed) the queue is idled instead; a failed submission is not waited for, since nothing would signal the
// fence: wait then holds the submission's error. A command buffer whose recording failed (ending) is freed
// unsubmitted: submission then holds that error, and nothing else is done. A wait that fails leaves the fence
// and the command buffer as they are: the submission may still be pending.
OneTimeSubmitResults submitOneTimeCommandsAndWait(VkDevice device, VkQueue queue, VkCommandPool commandPool,
                                                  VkCommandBuffer commandBuffer);

// ---- An image with its own memory and view ----

// A 2D image with one mip level and one layer, the memory bound to it and (when asked for) a view of it.
// Owned by the caller, who releases it with destroyImageWithMemory.
struct ImageWithMemory {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

// What createImageWithMemory makes: single-sampled, exclusive, initial layout UNDEFINED.
struct ImageWithMemorySpec {
    uint32_t width = 0;
    uint32_t height = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageUsageFlags usage = 0;
    VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL;
    VkMemoryPropertyFlags memoryFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    bool withView = true;  // a 2D colour view, identity mapping, the one level and layer
};

// The results of the calls of createImageWithMemory, in call order (view stays VK_SUCCESS without a view).
struct ImageWithMemoryResults {
    VkResult image = VK_SUCCESS;
    VkResult allocation = VK_SUCCESS;
    VkResult binding = VK_SUCCESS;
    VkResult view = VK_SUCCESS;
};

// The memory type search of the caller's choice, called with (type bits, wanted flags, physical device); its
// own failure path (a throw or the fatal path) applies.
using MemoryTypeSearch = uint32_t (*)(uint32_t typeBits, VkMemoryPropertyFlags wanted, VkPhysicalDevice physicalDevice);

// Creates the image, allocates the required size from the type that chooseType returns for spec.memoryFlags,
// binds it at offset 0 and creates the view. The first failed call ends the steps (no memory is bound that
// failed to allocate): its result holds the error, the later ones stay VK_SUCCESS and their handles null, so the
// caller's check of each result in order reports it once. The results go to *results when given.
ImageWithMemory createImageWithMemory(VkPhysicalDevice physicalDevice, VkDevice device, const ImageWithMemorySpec& spec,
                                      MemoryTypeSearch chooseType, ImageWithMemoryResults* results = nullptr);

// The one teardown order: the view, then the image, then its memory. Leaves every handle null.
void destroyImageWithMemory(VkDevice device, ImageWithMemory& resource);

// ---- Samplers ----

// A sampler with linear filtering and linear mip blending in every direction, no anisotropy and no compare;
// the caller names the address mode (all three axes), the highest level of detail and the border colour.
VkSamplerCreateInfo linearSamplerCreateInfo(VkSamplerAddressMode addressMode, float maxLod, VkBorderColor borderColor);
