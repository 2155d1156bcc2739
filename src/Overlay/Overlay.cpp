// The overlay over the scene, drawn with the immediate-mode interface's window-system and Vulkan backends.
#include "Overlay.h"

#include "AimMarkDrawing.h"
#include "Corvane.h"
#include "GpuResources.h"
#include "Log.h"
#include "SceneHelpers.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_vulkan.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace {

// The interface's own text size in pixels at a content scale of 1.
constexpr float baseFontPixels = 13.0f;
// The panels' distance from the window's edges and their background's opacity.
constexpr float panelMargin = 10.0f;
constexpr float panelOpacity = 0.65f;
// How tall the frame-time graph is, and the frame time its top stands for at least (milliseconds).
constexpr float graphWidth = 240.0f;
constexpr float graphHeight = 40.0f;
constexpr float graphFloorMs = 20.0f;

const ImVec4 clearedColour{0.45f, 1.0f, 0.45f, 1.0f};
const ImVec4 lostColour{1.0f, 0.45f, 0.4f, 1.0f};
const ImVec4 pausedColour{1.0f, 0.9f, 0.3f, 1.0f};

// The drawing backend's check of each of its Vulkan calls: a failure ends the game as every failed call does.
void checkOverlayResult(VkResult result)
{
    failOnVulkanError(result, "A Vulkan call of the overlay's drawing");
}

// A panel that is only read: no title, no focus, no input, sized to its text, at a corner of the window.
void beginPanel(const char* name, ImVec2 position, ImVec2 pivot)
{
    ImGui::SetNextWindowPos(position, ImGuiCond_Always, pivot);
    ImGui::SetNextWindowBgAlpha(panelOpacity);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoMove;
    ImGui::Begin(name, nullptr, flags);
}

}  // namespace

Overlay::Overlay(const OverlayDevice& device, bool shown) : device_(device), shown_(shown) {}

Overlay::~Overlay()
{
    // destroy() is the way out while the device lives; here only the interface's CPU side may be left.
    if (initialised_ && ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
}

void Overlay::initialise()
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Display only: no settings or log files, no mouse, no cursor changes, no keyboard or gamepad navigation.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouse | ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark();
    // Compact panels without borders or rounded corners: on a software rasteriser every blended pixel counts,
    // and the panels' area is most of the overlay's cost.
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(5.0f, 4.0f);
    style.ItemSpacing = ImVec2(6.0f, 1.0f);
    style.WindowBorderSize = 0.0f;
    style.WindowRounding = 0.0f;

    // Legible at the window's content scale: the font is made at the scaled size, not magnified.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    glfwGetWindowContentScale(device_.window, &scaleX, &scaleY);
    contentScale_ = std::clamp(std::max(scaleX, scaleY), 1.0f, 4.0f);
    ImFontConfig font;
    font.SizePixels = std::round(baseFontPixels * contentScale_);
    io.Fonts->AddFontDefault(&font);
    style.ScaleAllSizes(contentScale_);

    // The game's callbacks stay the window's own: the backend installs none.
    ImGui_ImplGlfw_InitForVulkan(device_.window, false);

    const VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    failOnVulkanError(vkCreateDescriptorPool(device_.device, &poolInfo, nullptr, &descriptorPool_),
                      "vkCreateDescriptorPool (the overlay's)");

    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = device_.instance;
    info.PhysicalDevice = device_.physicalDevice;
    info.Device = device_.device;
    info.QueueFamily = device_.queueFamilyIndex;
    info.Queue = device_.queue;
    info.DescriptorPool = descriptorPool_;
    info.Subpass = 0;
    // Its vertex buffers are rewritten one frame in every ImageCount; the frame fence guards the one frame in
    // flight, so any count of at least two is safe.
    info.MinImageCount = std::max(device_.swapchainImageCount, 2u);
    info.ImageCount = info.MinImageCount;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.CheckVkResultFn = checkOverlayResult;
    if (!ImGui_ImplVulkan_Init(&info, crvGetRenderPass())) failWithError("Couldn't set up the overlay's drawing.");

    // The font's texture, uploaded once and waited for.
    VkCommandPoolCreateInfo commandPoolInfo{};
    commandPoolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    commandPoolInfo.queueFamilyIndex = device_.queueFamilyIndex;
    failOnVulkanError(vkCreateCommandPool(device_.device, &commandPoolInfo, nullptr, &commandPool_),
                      "vkCreateCommandPool (the overlay's)");
    const VkCommandBuffer commands = beginOneTimeCommandBuffer(device_.device, commandPool_);
    ImGui_ImplVulkan_CreateFontsTexture(commands);
    const OneTimeSubmitResults submitted =
        submitOneTimeCommandsAndWait(device_.device, device_.queue, commandPool_, commands);
    failOnVulkanError(submitted.ending, "vkEndCommandBuffer (the overlay's font upload)");
    failOnVulkanError(submitted.fenceCreation, "vkCreateFence (the overlay's font upload)");
    failOnVulkanError(submitted.submission, "vkQueueSubmit (the overlay's font upload)");
    failOnVulkanError(submitted.wait, "vkWaitForFences (the overlay's font upload)");
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    initialised_ = true;
    logInfo("Overlay ready (text at " << font.SizePixels << " pixels)");
}

void Overlay::prepare(const OverlayModel& model, VkExtent2D imageExtent, const OverlayNotices& notices)
{
    laidOut_ = false;
    if (!shown_ && notices.empty()) return;
    if (!initialised_) {
        initialise();
        // Panels that size themselves to their text are measured in a frame of their own before they show: a
        // first frame laid out unseen makes the first frame drawn show them whole.
        layOutFrame(model, imageExtent, notices);
        ImGui::EndFrame();
    }
    layOutFrame(model, imageExtent, notices);
    ImGui::Render();
    laidOut_ = true;
}

void Overlay::layOutFrame(const OverlayModel& model, VkExtent2D imageExtent, const OverlayNotices& notices)
{
    ImGui_ImplVulkan_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The window system's backend takes the window's size, which runs ahead of the swapchain in the frame of a
    // fullscreen switch or a resize: the panels, their viewport and their scissor must stay inside the image
    // being drawn. Laid out in its pixels (the font is already made at the content scale).
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(imageExtent.width), static_cast<float>(imageExtent.height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    ImGui::NewFrame();
    if (shown_) layOut(model);
    if (!notices.empty()) layOutNotices(notices);
}

void Overlay::layOut(const OverlayModel& model)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float margin = panelMargin * contentScale_;

    beginPanel("round", ImVec2(margin, margin), ImVec2(0.0f, 0.0f));
    const std::vector<std::string> round = roundLines(model);
    for (std::size_t i = 0; i < round.size(); ++i) {
        const char* text = round[i].c_str();
        if (i == 1 && model.roundState == "cleared") {
            ImGui::TextColored(clearedColour, "%s", text);
        } else if (i == 1 && model.roundState == "lost") {
            ImGui::TextColored(lostColour, "%s", text);
        } else if (model.paused && i + 1 == round.size()) {
            ImGui::TextColored(pausedColour, "%s", text);
        } else {
            ImGui::TextUnformatted(text);
        }
    }
    ImGui::End();

    beginPanel("frame", ImVec2(display.x - margin, margin), ImVec2(1.0f, 0.0f));
    const float top = std::max(graphFloorMs, static_cast<float>(model.p99Ms) * 1.25f);
    ImGui::PlotLines("##frame times", model.frameTimesMs.data(), static_cast<int>(model.frameTimesMs.size()), 0,
                     "frame times, last seconds", 0.0f, top,
                     ImVec2(graphWidth * contentScale_, graphHeight * contentScale_));
    for (const std::string& line : frameLines(model)) ImGui::TextUnformatted(line.c_str());
    ImGui::End();

    beginPanel("keys", ImVec2(display.x * 0.5f, display.y - margin), ImVec2(0.5f, 1.0f));
    for (const std::string& line : keyLines()) ImGui::TextUnformatted(line.c_str());
    ImGui::End();

    drawAimMark(model.aim, contentScale_);
}

void Overlay::layOutNotices(const OverlayNotices& notices)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Centred a quarter down the window: clear of the round's and the frame's panels at the top corners.
    beginPanel("notices", ImVec2(display.x * 0.5f, display.y * 0.25f), ImVec2(0.5f, 0.0f));
    const std::vector<std::string> lines = noticeLines(notices);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (isNewBestLine(notices, i)) {
            ImGui::TextColored(clearedColour, "%s", lines[i].c_str());
        } else {
            ImGui::TextUnformatted(lines[i].c_str());
        }
    }
    ImGui::End();
}

void Overlay::record(VkCommandBuffer commandBuffer)
{
    if (!laidOut_) return;
    laidOut_ = false;
    ImGui_ImplVulkan_RenderDrawData(ImGui::GetDrawData(), commandBuffer);
}

void Overlay::destroy()
{
    if (!initialised_) return;
    ImGui_ImplVulkan_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    vkDestroyCommandPool(device_.device, commandPool_, nullptr);
    vkDestroyDescriptorPool(device_.device, descriptorPool_, nullptr);
    commandPool_ = VK_NULL_HANDLE;
    descriptorPool_ = VK_NULL_HANDLE;
    initialised_ = false;
}
