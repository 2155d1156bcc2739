// What the overlay says and where: the player's lines, the developer's panel and the keys as lines of text, which
// parts show, and how large the text is (no GPU needed for any of it).
#pragma once

#include "AimMark.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Everything the overlay shows in one frame, filled by the frame loop; the overlay writes nothing back.
struct OverlayModel {
    // The round.
    std::size_t targetsLeft = 0;
    std::size_t targetCount = 0;
    std::string roundState = "playing";  // "playing", "cleared" or "lost"
    int64_t roundMs = 0;                 // the round's time, game milliseconds
    bool paused = false;
    bool muted = false;  // K: the sound is off
    // A player's run only (the front end fills them): the best time of the round's difficulty, shown from the
    // round's start, and the words of a lost round in place of the standard ones.
    std::optional<int64_t> bestMs;
    std::string lostLine;
    bool noSoundDevice = false;  // no device could be opened: said in place of the mute line

    // Where the targets still in play are, for the markers at the screen's edge: the shown camera's projection
    // times view (clip-space y down, as drawn) and its eye, in world units.
    std::vector<glm::vec3> targetPositions;
    glm::mat4 viewProjection{1.0f};
    glm::vec3 eye{0.0f};
    // For a player's markers (the front end asks for them): the targets' velocities in units per second, beside
    // their positions, and where the player is and how near a target reaches it. The markers of targets in nearly
    // one direction then stack into one with a count, and a target about to reach the player shows red.
    bool stackedMarkers = false;
    std::vector<glm::vec3> targetVelocities;
    glm::vec3 playerPosition{0.0f};
    float targetReach = 0.0f;

    // The frame: the last few seconds of frame times (oldest first) and their statistics.
    std::vector<float> frameTimesMs;
    double medianMs = 0.0;
    double p99Ms = 0.0;
    double framesPerSecond = 0.0;
    double cpuMs = 0.0;  // the game's own update, upload and recording, median of the same frames
    std::size_t liveParticles = 0;
    int32_t cameraMode = 0;        // 0 player view, 1 fly camera, 2 orbit camera
    int32_t polygonModeIndex = 0;  // 0 fill, 1 wireframe
    int32_t cullModeIndex = 0;     // 0 none, 1 back faces, 2 front faces
    bool normals = false;
    bool texcoords = false;
    bool toggleB = false;
    bool toggleM = true;

    // The crosshair and the hit marker, over everything else.
    AimMark aim;

    // The keys, so that a player who never read the manual can play: the player's keys, one line each, the
    // developer's keys left out. Handed in by the game, which owns the table of inputs.
    std::vector<std::string> keyLines;
};

// A round's time as minutes, seconds and tenths: "0:07.4", "12:03.0".
std::string formatRoundTime(int64_t roundMs);

// How long a round counts as young: its rule is shown for its first seconds of game time.
inline constexpr int64_t ruleShownMs = 6000;
inline constexpr const char* pausedLine = "PAUSED - P resumes";
inline constexpr const char* mutedLine = "Sound off - K turns it on";
inline constexpr const char* noSoundLine = "No sound device: the game is silent";

// The player's round panel, top to bottom: targets left, the state in words (with the key for a new round once
// the round is over), the round's time, the rule while a round that is still playing is young, the mute line
// while the sound is off, the pause line while paused, and the best time when the model has one.
std::vector<std::string> roundLines(const OverlayModel& model);
// The rule in one line: how a round is won and how it is lost.
std::string ruleLine(std::size_t targetCount);

// The frame panel's lines under its graph: frame time statistics, frames per second, CPU time, particles, the
// camera and the render switches.
std::vector<std::string> frameLines(const OverlayModel& model);

// What the overlay draws. O shows or hides all of it; the developer's panel (F10) comes and goes on its own, and
// the player's lines (the round, its state, the markers, the keys) stay with the overlay whatever the panel does.
struct OverlayParts {
    bool roundPanel = false;      // targets, state, time, rule, mute, pause
    bool edgeMarkers = false;     // where the targets out of view are
    bool keys = false;            // the key line at the bottom, when keyLineShown says so
    bool developerPanel = false;  // frame-time graph, CPU, particles, camera, render switches
};
OverlayParts overlayParts(bool shown, bool developerPanel);
// Whether the key line shows in this frame: while the round is young (as its rule), while paused and once the round
// is over; not in the middle of a round, where it would only cover the arena (and every pixel of it costs).
bool keyLineShown(const OverlayModel& model);

// The text's height in pixels for a framebuffer of this height at this content scale (the window system's ratio
// of pixels to the desktop's units): a fiftieth of the height, never below 13 pixels at the content scale (taken
// between 1 and 4), never above 96.
float overlayFontPixels(int framebufferHeight, float contentScale);
