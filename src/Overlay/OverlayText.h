// What the overlay says: the round, the frame and the keys, as lines of text (no GPU needed to make them).
#pragma once

#include "AimMark.h"

#include <cstddef>
#include <cstdint>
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
};

// A round's time as minutes, seconds and tenths: "0:07.4", "12:03.0".
std::string formatRoundTime(int64_t roundMs);

// The round panel, top to bottom: targets left, the state in words (with the key for a new round once the
// round is over), the round's time, and the pause line while paused.
std::vector<std::string> roundLines(const OverlayModel& model);

// The frame panel's lines under its graph: frame time statistics, frames per second, CPU time, particles, the
// camera and the render switches.
std::vector<std::string> frameLines(const OverlayModel& model);

// The keys, so that a player who never read the manual can play: the player's rows of the table of inputs
// (KeyBindings.h), the developer's keys left out.
std::vector<std::string> keyLines();
