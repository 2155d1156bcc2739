// The overlay over the scene: the round, the frame times and the keys, drawn last in the frame with the
// immediate-mode interface. Display only: it takes no key, button or cursor from the game.
#pragma once

#include "OverlayNotices.h"
#include "OverlayText.h"

#include <vulkan/vulkan.h>

#include <cstdint>

struct GLFWwindow;

// What the overlay draws with: start-up's window, device and queue. Not owned.
struct OverlayDevice {
    GLFWwindow* window = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    uint32_t queueFamilyIndex = 0;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t swapchainImageCount = 2;
};

// Made by start-up and passed in; while it has never been shown, the interface library is not initialised and
// nothing of it exists, so a run without the overlay costs what it always did. Once shown it stays initialised
// (hiding only stops drawing) until destroy.
class Overlay {
public:
    Overlay(const OverlayDevice& device, bool shown);
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;
    ~Overlay();

    bool shown() const { return shown_; }
    void toggle() { shown_ = !shown_; }
    // Whether the interface library has been set up (the overlay was shown at least once).
    bool initialised() const { return initialised_; }

    // After the frame fence wait and before the frame's commands are recorded, while shown or while there are
    // notices: the first time sets the interface up (its font is uploaded and waited for), then lays out this
    // frame's panels from the model (while shown) and the notices' panel (while there are any), over the image
    // being drawn, of the given extent (the swapchain's for this frame, which the window's size may already have
    // left in the frame of a fullscreen switch or a resize).
    void prepare(const OverlayModel& model, VkExtent2D imageExtent, const OverlayNotices& notices = {});
    // Inside the frame's render pass, after everything else: records the panels laid out by prepare.
    void record(VkCommandBuffer commandBuffer);
    // With the device idle, before the framework goes: releases everything set up. Nothing when never shown.
    void destroy();

private:
    void initialise();
    // A new frame of the interface with the panels laid out.
    void layOutFrame(const OverlayModel& model, VkExtent2D imageExtent, const OverlayNotices& notices);
    void layOut(const OverlayModel& model);
    void layOutNotices(const OverlayNotices& notices);

    OverlayDevice device_;
    bool shown_ = false;
    bool initialised_ = false;
    bool laidOut_ = false;  // prepare ran for the frame being recorded
    VkDescriptorPool descriptorPool_ = VK_NULL_HANDLE;
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    float contentScale_ = 1.0f;
};
