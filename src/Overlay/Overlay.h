// The overlay over the scene, drawn last in the frame with the immediate-mode interface: the player's lines (the
// round, its state and time, the rule, mute and pause), markers at the screen's edge for the targets out of view,
// the keys, and on its own switch the developer's panel (frame times, CPU, particles, camera, render switches).
// Display only: it takes no key, button or cursor from the game, and asks the window system nothing per frame.
#pragma once

#include "MenuView.h"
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
    Overlay(const OverlayDevice& device, bool shown, bool developerPanel = false);
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;
    ~Overlay();

    bool shown() const { return shown_; }
    void toggle() { shown_ = !shown_; }
    void setShown(bool shown) { shown_ = shown; }
    // The player's text size against the one the window asks for (1: as it asks); the font is made anew for it.
    void setTextScale(float scale) { playerTextScale_ = scale; }
    // Whether the developer's panel is drawn while the overlay shows. Switching it on shows the overlay as well,
    // so that the key is never without a visible effect; switching it off leaves the player's lines as they are.
    bool developerPanel() const { return developerPanel_; }
    void toggleDeveloperPanel()
    {
        developerPanel_ = !developerPanel_;
        if (developerPanel_) shown_ = true;
    }
    OverlayParts parts() const { return overlayParts(shown_, developerPanel_); }
    // The text's height in pixels as last built (0 before the first frame drawn).
    float fontPixels() const { return fontPixels_; }
    // Whether the interface library has been set up (the overlay was shown at least once).
    bool initialised() const { return initialised_; }

    // After the frame fence wait and before the frame's commands are recorded, while shown or while there are
    // notices: the first time sets the interface up (its font is uploaded and waited for), and whenever the
    // swapchain's height or the window's content scale asks for another text size the font is built and uploaded
    // anew (no frame is in flight then); then lays out this frame's panels from the model (while shown) and the
    // notices' panel (while there are any), over the image being drawn, of the given extent (the swapchain's for
    // this frame, which the window's size may already have left in the frame of a fullscreen switch or a resize).
    // A menu, when given, is drawn over everything else (with the overlay hidden too), and takes the mouse.
    void prepare(const OverlayModel& model, VkExtent2D imageExtent, const OverlayNotices& notices = {},
                 const MenuView* menu = nullptr);
    // What the mouse did to the menu in the frame last laid out; cleared by the call.
    MenuAnswer takeMenuAnswer();
    // Inside the frame's render pass, after everything else: records the panels laid out by prepare.
    void record(VkCommandBuffer commandBuffer);
    // With the device idle, before the framework goes: releases everything set up. Nothing when never shown.
    void destroy();

private:
    void initialise(float fontPixels);
    // The renderer's objects and the font at this size, uploaded and waited for.
    void setUpRenderer(float fontPixels);
    // The text size the swapchain and the window's content scale ask for now.
    float wantedFontPixels() const;
    // A new frame of the interface with the panels laid out.
    void layOutFrame(const OverlayModel& model, VkExtent2D imageExtent, const OverlayNotices& notices,
                     const MenuView* menu);
    void layOutMenu(const MenuView& menu);
    // keys: the key line too (a menu shown has its own).
    void layOut(const OverlayModel& model, bool keys = true);
    // The parts, each drawn by a function of its own.
    void layOutRoundPanel(const OverlayModel& model, float margin);
    void layOutEdgeMarkers(const OverlayModel& model, float margin);
    void layOutDeveloperPanel(const OverlayModel& model, float margin);
    void layOutKeys(const std::vector<std::string>& keyLines, float margin);
    void layOutNotices(const OverlayNotices& notices);

    OverlayDevice device_;
    bool shown_ = false;
    bool developerPanel_ = false;
    bool initialised_ = false;
    bool laidOut_ = false;  // prepare ran for the frame being recorded
    VkDescriptorPool descriptorPool_ = VK_NULL_HANDLE;
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    float fontPixels_ = 0.0f;
    float textScale_ = 1.0f;  // the text size against the interface's own 13 pixels: panels and gaps follow it
    float playerTextScale_ = 1.0f;
    MenuAnswer menuAnswer_;
};
