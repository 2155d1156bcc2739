// What the overlay says: the round, the frame and the keys, as lines of text.
#include "OverlayText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Builds the overlay's text from an OverlayModel, which it only reads. roundLines and frameLines
// return new lines in display order, using printed for numbers and formatRoundTime for the round's
// and the best time. overlayParts and keyLineShown decide what is visible, and overlayFontPixels
// how large the text is. No state is kept between calls.
std::string onOff(bool value)
{
    return value ? "on" : "off";
}

template <typename... Args>
std::string printed(const char* format, Args... args)
{
    // Longer output is cut at 159 characters plus the terminator. The arguments pass through C
    // varargs, so each type must match its format exactly: %zu needs a size_t, %lld a long long,
    // hence the casts in formatRoundTime.
    char line[160];
    std::snprintf(line, sizeof(line), format, args...);
    return line;
}

const char* cameraName(int32_t cameraMode)
{
    switch (cameraMode) {
    case 1: return "fly camera";
    case 2: return "orbit camera";
    default: return "player view";
    }
}

const char* cullName(int32_t cullModeIndex)
{
    switch (cullModeIndex) {
    case 1: return "back faces";
    case 2: return "front faces";
    default: return "none";
    }
}

}  // namespace

std::string formatRoundTime(int64_t roundMs)
{
    // Tenths are cut off, not rounded: 41399 ms gives 413 tenths, which is 0 minutes, 41 seconds
    // and 3 tenths, "0:41.3".
    const int64_t tenths = roundMs / 100;
    return printed("%lld:%02lld.%lld", static_cast<long long>(tenths / 600), static_cast<long long>(tenths / 10 % 60),
                   static_cast<long long>(tenths % 10));
}

std::vector<std::string> roundLines(const OverlayModel& model)
{
    std::vector<std::string> lines;
    lines.push_back(printed("Targets left: %zu of %zu", model.targetsLeft, model.targetCount));
    if (model.roundState == "cleared") {
        lines.emplace_back("Round cleared! R starts a new round");
    } else if (model.roundState == "lost") {
        lines.emplace_back(model.lostLine.empty() ? "Round lost. R starts a new round" : model.lostLine);
    } else {
        lines.emplace_back("Round: playing");
    }
    lines.push_back("Time: " + formatRoundTime(model.roundMs));
    // The limit is exclusive: at exactly 6000 ms the rule is gone, and keyLineShown drops the key
    // line at the same moment unless the game is paused or the round is over.
    if (model.roundState == "playing" && model.roundMs < ruleShownMs) lines.push_back(ruleLine(model.targetCount));
    if (model.noSoundDevice) {
        lines.emplace_back(noSoundLine);
    } else if (model.muted) {
        lines.emplace_back(mutedLine);
    }
    if (model.paused) lines.emplace_back(pausedLine);
    if (model.bestMs) lines.push_back("Best: " + formatRoundTime(*model.bestMs));
    return lines;
}

std::string ruleLine(std::size_t targetCount)
{
    return printed("Shoot all %zu targets; don't let one touch you", targetCount);
}

std::vector<std::string> frameLines(const OverlayModel& model)
{
    return {
        printed("Frame: median %.1f ms, p99 %.1f ms", model.medianMs, model.p99Ms),
        printed("%.0f frames per second", model.framesPerSecond),
        printed("Game CPU: %.2f ms per frame", model.cpuMs),
        printed("Live particles: %zu", model.liveParticles),
        std::string("Camera: ") + cameraName(model.cameraMode),
        "Wireframe " + onOff(model.polygonModeIndex == 1) + ", cull " + cullName(model.cullModeIndex),
        "Normals " + onOff(model.normals) + ", texcoords " + onOff(model.texcoords) + ", B " + onOff(model.toggleB) +
            ", M " + onOff(model.toggleM),
    };
}

OverlayParts overlayParts(bool shown, bool developerPanel)
{
    // Every part defaults to false, so a hidden overlay hides the developer's panel even while its
    // own switch is on.
    if (!shown) return {};
    return OverlayParts{true, true, true, developerPanel};
}

bool keyLineShown(const OverlayModel& model)
{
    return model.paused || model.roundState != "playing" || model.roundMs < ruleShownMs;
}

float overlayFontPixels(int framebufferHeight, float contentScale)
{
    constexpr float smallest = 13.0f;
    constexpr float largest = 96.0f;
    // A scale the window system cannot tell (0, negative, not a number) counts as 1.
    const float scale = std::isfinite(contentScale) ? std::clamp(contentScale, 1.0f, 4.0f) : 1.0f;
    const float byHeight = std::round(static_cast<float>(std::max(framebufferHeight, 0)) / 50.0f);
    // The larger of the two sizes wins, then the cap applies. At scale 2 the floor is 26: a height
    // of 1440 asks for 29 and gets it, while 720 asks for 14 and gets 26.
    return std::min(std::max(std::round(smallest * scale), byHeight), largest);
}
