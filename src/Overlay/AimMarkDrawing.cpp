// The crosshair: light strokes in a dark outline, so that it reads on the bright walls and the dark floor alike;
// a ring and a warm colour when the shot is on a target; four diagonal strokes flashing out after a hit.
#include "AimMarkDrawing.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace {

// Sizes in interface pixels at a content scale of 1.
constexpr float armGap = 3.0f;  // from the point to where each arm begins
constexpr float armLength = 7.0f;
constexpr float stroke = 2.0f;   // the light stroke's width
constexpr float outline = 1.5f;  // the dark edge on each side of it
constexpr float ringRadius = 11.0f;
constexpr float hitInner = 10.0f;  // the hit marker's diagonals, from the point along each axis
constexpr float hitOuter = 15.0f;

constexpr ImU32 dark = IM_COL32(0, 0, 0, 235);
constexpr ImU32 light = IM_COL32(255, 255, 255, 255);
constexpr ImU32 onTargetColour = IM_COL32(255, 90, 60, 255);

ImU32 withAlpha(ImU32 colour, float alpha)
{
    const auto a = static_cast<ImU32>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    return (colour & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
}

// A stroke from a to b: its dark outline first, around the ends as well, the colour over it.
void outlinedLine(ImDrawList& list, ImVec2 a, ImVec2 b, ImU32 colour, float width, float edge, float alpha = 1.0f)
{
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    const ImVec2 along(edge * (b.x - a.x) / length, edge * (b.y - a.y) / length);
    list.AddLine(ImVec2(a.x - along.x, a.y - along.y), ImVec2(b.x + along.x, b.y + along.y),
                 withAlpha(dark, alpha * 0.92f), width + 2.0f * edge);
    list.AddLine(a, b, withAlpha(colour, alpha), width);
}

}  // namespace

void drawAimMark(const AimMark& mark, float contentScale)
{
    if (!mark.visible) return;
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Whole pixels and their centres, so that the strokes stay sharp.
    const ImVec2 at(std::floor(mark.screen.x * display.x) + 0.5f, std::floor(mark.screen.y * display.y) + 0.5f);
    const float s = contentScale;
    const ImU32 colour = mark.onTarget ? onTargetColour : light;

    const float in = armGap * s;
    const float out = (armGap + armLength) * s;
    const ImVec2 directions[] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};
    for (const ImVec2 d : directions) {
        outlinedLine(list, ImVec2(at.x + d.x * in, at.y + d.y * in), ImVec2(at.x + d.x * out, at.y + d.y * out), colour,
                     stroke * s, outline * s);
    }
    if (mark.onTarget) {
        list.AddCircle(at, ringRadius * s, dark, 32, (stroke + 2.0f * outline) * s);
        list.AddCircle(at, ringRadius * s, colour, 32, stroke * s);
    }
    if (mark.cooldown > 0.0f) {
        // What is left of the cooldown, clockwise from the top: it shrinks to nothing as the handgun is ready.
        constexpr float top = -1.5707964f;
        const float radius = (ringRadius + 3.0f) * s;
        const float end = top + 6.2831855f * std::min(mark.cooldown, 1.0f);
        list.PathArcTo(at, radius, top, end, 24);
        list.PathStroke(dark, 0, (stroke + 2.0f * outline) * s);
        list.PathArcTo(at, radius, top, end, 24);
        list.PathStroke(withAlpha(light, 0.8f), 0, stroke * s);
    }
    if (mark.hitCue > 0.0f) {
        const float inner = hitInner * s;
        const float outer = hitOuter * s;
        const ImVec2 diagonals[] = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
        for (const ImVec2 d : diagonals) {
            outlinedLine(list, ImVec2(at.x + d.x * inner, at.y + d.y * inner),
                         ImVec2(at.x + d.x * outer, at.y + d.y * outer), light, 1.5f * stroke * s, outline * s,
                         mark.hitCue);
        }
    }
}
