// The overlay over the scene, drawn with the immediate-mode interface's window-system and Vulkan backends.
#include "Overlay.h"

#include "AimMarkDrawing.h"
#include "Corvane.h"
#include "EdgeMarkers.h"
#include "GpuResources.h"
#include "Log.h"
#include "SceneHelpers.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_vulkan.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace {

// The interface's own text size in pixels: the panels' measures below are for it, and grow with the text.
constexpr float baseFontPixels = 13.0f;
// The panels' distance from the window's edges and their background's opacity.
constexpr float panelMargin = 10.0f;
constexpr float panelOpacity = 0.65f;
// The edge markers: an arrow's length at its nearest and farthest, and its opacity likewise.
constexpr float markerNearLength = 30.0f;
constexpr float markerFarLength = 12.0f;
constexpr float markerNearAlpha = 0.95f;
constexpr float markerFarAlpha = 0.35f;
// How tall the frame-time graph is, and the frame time its top stands for at least (milliseconds).
constexpr float graphWidth = 240.0f;
constexpr float graphHeight = 40.0f;
constexpr float graphFloorMs = 20.0f;

const ImVec4 clearedColour{0.45f, 1.0f, 0.45f, 1.0f};
const ImVec4 lostColour{1.0f, 0.45f, 0.4f, 1.0f};
const ImVec4 pausedColour{1.0f, 0.9f, 0.3f, 1.0f};
const ImVec4 ruleColour{0.8f, 0.85f, 1.0f, 1.0f};
const ImVec4 mutedColour{1.0f, 0.7f, 0.35f, 1.0f};
const ImVec4 markerColour{1.0f, 0.42f, 0.2f, 1.0f};
// A target about to reach the player: strong red, opaque.
const ImVec4 markerClosingColour{1.0f, 0.08f, 0.08f, 1.0f};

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

// Compact panels without borders or rounded corners, every measure scaled with the text: on a software
// rasteriser every blended pixel counts, and the panels' area is most of the overlay's cost.
void applyStyle(float textScale)
{
    ImGuiStyle& style = ImGui::GetStyle();
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(5.0f, 4.0f);
    style.ItemSpacing = ImVec2(6.0f, 1.0f);
    style.WindowBorderSize = 0.0f;
    style.WindowRounding = 0.0f;
    style.ScaleAllSizes(textScale);
}

ImU32 markerColourAt(float closeness)
{
    ImVec4 colour = markerColour;
    colour.w = markerFarAlpha + (markerNearAlpha - markerFarAlpha) * closeness;
    return ImGui::ColorConvertFloat4ToU32(colour);
}

ImVec2 toImVec(glm::vec2 v)
{
    return ImVec2(v.x, v.y);
}

}  // namespace

Overlay::Overlay(const OverlayDevice& device, bool shown, bool developerPanel)
    : device_(device), shown_(shown), developerPanel_(developerPanel)
{}

Overlay::~Overlay()
{
    // destroy() is the way out while the device lives; here only the interface's CPU side may be left.
    if (initialised_ && ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
}

void Overlay::initialise(float fontPixels)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Display only: no settings or log files, no mouse, no cursor changes, no keyboard or gamepad navigation. No
    // window-system backend either: the size comes from the swapchain, and nothing is asked of the window system
    // per frame (each such question is a round trip to the display server, waiting behind the frame just shown).
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouse | ImGuiConfigFlags_NoMouseCursorChange;
    io.DeltaTime = 1.0f / 60.0f;

    const VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    failOnVulkanError(vkCreateDescriptorPool(device_.device, &poolInfo, nullptr, &descriptorPool_),
                      "vkCreateDescriptorPool (the overlay's)");

    VkCommandPoolCreateInfo commandPoolInfo{};
    commandPoolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    commandPoolInfo.queueFamilyIndex = device_.queueFamilyIndex;
    failOnVulkanError(vkCreateCommandPool(device_.device, &commandPoolInfo, nullptr, &commandPool_),
                      "vkCreateCommandPool (the overlay's)");

    setUpRenderer(fontPixels);
    initialised_ = true;
}

void Overlay::setUpRenderer(float fontPixels)
{
    // Legible at any size: the font is made at the wanted size, not magnified, and the panels follow it.
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    ImFontConfig font;
    font.SizePixels = fontPixels;
    font.PixelSnapH = true;
    io.Fonts->AddFontDefault(&font);
    fontPixels_ = fontPixels;
    textScale_ = fontPixels / baseFontPixels;
    applyStyle(textScale_);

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
    info.PipelineCache = crvGetPipelineCache();
    info.CheckVkResultFn = checkOverlayResult;
    if (!ImGui_ImplVulkan_Init(&info, crvGetRenderPass())) failWithError("Couldn't set up the overlay's drawing.");

    // The font's texture, uploaded once and waited for.
    const VkCommandBuffer commands = beginOneTimeCommandBuffer(device_.device, commandPool_);
    ImGui_ImplVulkan_CreateFontsTexture(commands);
    const OneTimeSubmitResults submitted =
        submitOneTimeCommandsAndWait(device_.device, device_.queue, commandPool_, commands);
    failOnVulkanError(submitted.ending, "vkEndCommandBuffer (the overlay's font upload)");
    failOnVulkanError(submitted.fenceCreation, "vkCreateFence (the overlay's font upload)");
    failOnVulkanError(submitted.submission, "vkQueueSubmit (the overlay's font upload)");
    failOnVulkanError(submitted.wait, "vkWaitForFences (the overlay's font upload)");
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    logInfo("Overlay ready (text at " << fontPixels << " pixels)");
}

float Overlay::wantedFontPixels() const
{
    // The window system keeps the content scale it last learnt: reading it asks the display server nothing.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    glfwGetWindowContentScale(device_.window, &scaleX, &scaleY);
    const float pixels = overlayFontPixels(static_cast<int>(crvGetSwapchainExtent().height), std::max(scaleX, scaleY));
    if (playerTextScale_ == 1.0f) return pixels;
    return std::clamp(std::round(pixels * playerTextScale_), 8.0f, 160.0f);
}

MenuAnswer Overlay::takeMenuAnswer()
{
    MenuAnswer answer = menuAnswer_;
    menuAnswer_ = MenuAnswer{};
    return answer;
}

void Overlay::prepare(const OverlayModel& model, VkExtent2D imageExtent, const OverlayNotices& notices,
                      const MenuView* menu)
{
    laidOut_ = false;
    if (!shown_ && notices.empty() && menu == nullptr) return;
    const float fontPixels = wantedFontPixels();
    const bool newText = !initialised_ || fontPixels != fontPixels_;
    if (!initialised_) {
        initialise(fontPixels);
    } else if (newText) {
        // Called after the frame fence wait with one frame in flight at most: nothing on the device uses the old
        // font, pipeline or buffers any more. The pool's one set goes back with them, for the new one.
        ImGui_ImplVulkan_Shutdown();
        failOnVulkanError(vkResetDescriptorPool(device_.device, descriptorPool_, 0),
                          "vkResetDescriptorPool (the overlay's)");
        setUpRenderer(fontPixels);
    }
    if (newText) {
        // Panels that size themselves to their text are measured in a frame of their own before they show: a
        // first frame laid out unseen makes the first frame drawn show them whole.
        layOutFrame(model, imageExtent, notices, menu);
        ImGui::EndFrame();
        menuAnswer_ = MenuAnswer{};
    }
    layOutFrame(model, imageExtent, notices, menu);
    ImGui::Render();
    laidOut_ = true;
}

void Overlay::layOutFrame(const OverlayModel& model, VkExtent2D imageExtent, const OverlayNotices& notices,
                          const MenuView* menu)
{
    ImGui_ImplVulkan_NewFrame();
    // The image being drawn, not the window, whose size runs ahead of the swapchain in the frame of a fullscreen
    // switch or a resize: the panels, their viewport and their scissor stay inside it. Laid out in its pixels
    // (the font is already made at the content scale).
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(imageExtent.width), static_cast<float>(imageExtent.height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    // The mouse counts only while a menu shows; otherwise the overlay is display only, as ever.
    if (menu != nullptr) {
        io.ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
        io.MousePos = ImVec2(menu->cursorX, menu->cursorY);
        io.MouseDown[0] = menu->mouseDown;
    } else {
        io.ConfigFlags |= ImGuiConfigFlags_NoMouse;
        io.MouseDown[0] = false;
    }
    ImGui::NewFrame();
    if (shown_) layOut(model, menu == nullptr);
    if (!notices.empty()) layOutNotices(notices);
    if (menu != nullptr) layOutMenu(*menu);
}

void Overlay::layOutMenu(const MenuView& menu)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.85f);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoMove;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f * textScale_, 10.0f * textScale_));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * textScale_, 4.0f * textScale_));
    ImGui::Begin("menu", nullptr, flags);
    ImGui::TextColored(pausedColour, "%s", menu.title.c_str());
    ImGui::Separator();
    for (const std::string& line : menu.lines) ImGui::TextUnformatted(line.c_str());
    if (!menu.lines.empty() && !menu.rows.empty()) ImGui::Spacing();
    const float labelWidth = 16.0f * ImGui::GetFontSize();
    const float valueWidth = 10.0f * ImGui::GetFontSize();
    for (std::size_t i = 0; i < menu.rows.size(); ++i) {
        const MenuRowView& row = menu.rows[i];
        ImGui::PushID(static_cast<int>(i));
        if (row.warning) ImGui::PushStyleColor(ImGuiCol_Text, lostColour);
        const bool wide = row.value.empty() && !row.slider;
        if (ImGui::Selectable(row.label.c_str(), row.selected, 0,
                              ImVec2(wide ? labelWidth + valueWidth : labelWidth, 0.0f))) {
            menuAnswer_.clicked = i;
        }
        if (!wide) {
            ImGui::SameLine(labelWidth + ImGui::GetStyle().WindowPadding.x + ImGui::GetStyle().ItemSpacing.x);
            if (row.slider) {
                float fraction = row.fraction;
                ImGui::SetNextItemWidth(valueWidth);
                // The value is the slider's text as it is: a '%' in it is no format.
                std::string text;
                for (char c : row.value) text += c == '%' ? std::string("%%") : std::string(1, c);
                if (ImGui::SliderFloat("##value", &fraction, 0.0f, 1.0f, text.c_str())) {
                    menuAnswer_.dragged = i;
                    menuAnswer_.fraction = fraction;
                }
            } else {
                ImGui::TextUnformatted(row.value.c_str());
            }
        }
        if (row.warning) ImGui::PopStyleColor();
        ImGui::PopID();
    }
    if (!menu.footer.empty()) {
        ImGui::Spacing();
        ImGui::Separator();
        for (const std::string& line : menu.footer) ImGui::TextColored(ruleColour, "%s", line.c_str());
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void Overlay::layOut(const OverlayModel& model, bool keys)
{
    const float margin = panelMargin * textScale_;
    // Each part by its own function; the markers first, so that every panel stays above them.
    const OverlayParts parts = this->parts();
    if (parts.edgeMarkers) layOutEdgeMarkers(model, margin);
    if (parts.roundPanel) layOutRoundPanel(model, margin);
    if (parts.developerPanel) layOutDeveloperPanel(model, margin);
    if (keys && parts.keys && keyLineShown(model)) layOutKeys(model.keyLines, margin);
    // The crosshair is the player's, sized with the text.
    if (parts.roundPanel) drawAimMark(model.aim, textScale_);
}

void Overlay::layOutRoundPanel(const OverlayModel& model, float margin)
{
    beginPanel("round", ImVec2(margin, margin), ImVec2(0.0f, 0.0f));
    const std::vector<std::string> round = roundLines(model);
    for (std::size_t i = 0; i < round.size(); ++i) {
        const std::string& line = round[i];
        if (i == 1 && model.roundState == "cleared") {
            ImGui::TextColored(clearedColour, "%s", line.c_str());
        } else if (i == 1 && model.roundState == "lost") {
            ImGui::TextColored(lostColour, "%s", line.c_str());
        } else if (line == pausedLine) {
            ImGui::TextColored(pausedColour, "%s", line.c_str());
        } else if (line == mutedLine || line == noSoundLine) {
            ImGui::TextColored(mutedColour, "%s", line.c_str());
        } else if (i == 3 && line == ruleLine(model.targetCount)) {
            ImGui::TextColored(ruleColour, "%s", line.c_str());
        } else {
            ImGui::TextUnformatted(line.c_str());
        }
    }
    ImGui::End();
}

void Overlay::layOutEdgeMarkers(const OverlayModel& model, float margin)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float nearLength = markerNearLength * textScale_;
    const float farLength = markerFarLength * textScale_;
    // Inset by the margin and half the largest arrow, so that every arrow lies whole inside the frame.
    const glm::vec2 size(display.x, display.y);
    const float inset = margin + nearLength * 0.5f;
    std::vector<EdgeMarker> markers;
    if (model.stackedMarkers && model.targetVelocities.size() == model.targetPositions.size()) {
        std::vector<MovingTarget> targets;
        for (std::size_t i = 0; i < model.targetPositions.size(); ++i) {
            targets.push_back({model.targetPositions[i], model.targetVelocities[i]});
        }
        markers = stackedEdgeMarkers(model.viewProjection, model.eye, targets, model.playerPosition, model.targetReach,
                                     size, inset);
    } else {
        markers = edgeMarkers(model.viewProjection, model.eye, model.targetPositions, size, inset);
    }
    ImDrawList* drawList = ImGui::GetBackgroundDrawList();
    for (const EdgeMarker& marker : markers) {
        // An arrow pointing out of the screen, towards the target: its tip on the outer side of the marker's place.
        // A target closing in is drawn at the nearest size, in the warning colour.
        const float closeness = marker.closingIn ? 1.0f : marker.closeness;
        const float length = farLength + (nearLength - farLength) * closeness;
        const glm::vec2 across(-marker.direction.y, marker.direction.x);
        const glm::vec2 tip = marker.position + marker.direction * (length * 0.5f);
        const glm::vec2 back = marker.position - marker.direction * (length * 0.5f);
        const ImU32 colour =
            marker.closingIn ? ImGui::ColorConvertFloat4ToU32(markerClosingColour) : markerColourAt(marker.closeness);
        drawList->AddTriangleFilled(toImVec(tip), toImVec(back + across * (length * 0.45f)),
                                    toImVec(back - across * (length * 0.45f)), colour);
        if (marker.count > 1) {
            // The count just inside the arrow's back, towards the screen's centre.
            const std::string count = std::to_string(marker.count);
            const ImVec2 text = ImGui::CalcTextSize(count.c_str());
            const glm::vec2 extent(text.x, text.y);
            const glm::vec2 centre =
                back - marker.direction * (0.5f * std::abs(glm::dot(extent, glm::abs(marker.direction))) + 3.0f);
            drawList->AddText(toImVec(centre - extent * 0.5f), colour | IM_COL32_A_MASK, count.c_str());
        }
    }
}

void Overlay::layOutDeveloperPanel(const OverlayModel& model, float margin)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    beginPanel("frame", ImVec2(display.x - margin, margin), ImVec2(1.0f, 0.0f));
    const float top = std::max(graphFloorMs, static_cast<float>(model.p99Ms) * 1.25f);
    ImGui::PlotLines("##frame times", model.frameTimesMs.data(), static_cast<int>(model.frameTimesMs.size()), 0,
                     "frame times, last seconds", 0.0f, top, ImVec2(graphWidth * textScale_, graphHeight * textScale_));
    for (const std::string& line : frameLines(model)) ImGui::TextUnformatted(line.c_str());
    ImGui::End();
}

void Overlay::layOutKeys(const std::vector<std::string>& keyLines, float margin)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    beginPanel("keys", ImVec2(display.x * 0.5f, display.y - margin), ImVec2(0.5f, 1.0f));
    for (const std::string& line : keyLines) ImGui::TextUnformatted(line.c_str());
    ImGui::End();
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
    ImGui::DestroyContext();
    vkDestroyCommandPool(device_.device, commandPool_, nullptr);
    vkDestroyDescriptorPool(device_.device, descriptorPool_, nullptr);
    commandPool_ = VK_NULL_HANDLE;
    descriptorPool_ = VK_NULL_HANDLE;
    initialised_ = false;
}
