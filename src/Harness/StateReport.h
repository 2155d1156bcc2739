// The game state written at exit of a scripted run, as a small JSON document.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct TargetReport {
    glm::vec3 position{0.0f};
    bool active = true;
};

struct StateReport {
    int64_t frames = 0;      // frames the loop ran
    int32_t cameraMode = 0;  // 0 player view, 1 fly camera, 2 orbit camera
    glm::vec3 playerPosition{0.0f};
    glm::vec3 playerVelocity{0.0f};  // units per second
    std::string playerState;         // "walk" or "jump"
    glm::vec3 bulletPosition{0.0f};
    std::vector<TargetReport> targets;  // in the scene's target order
    bool playerHit = false;
    bool allEnemiesInactive = false;
    std::size_t liveParticles = 0;
    int64_t shotsFired = 0;  // by the handgun in this round
    // The shown camera: its eye, and where it looks as every camera's yaw and pitch are given (the settings'
    // yaw and pitch): degrees, yaw turning left from looking along -z, pitch looking up.
    glm::vec3 cameraPosition{0.0f};
    float cameraYaw = 0.0f;
    float cameraPitch = 0.0f;
};

// "lost" once a target has reached the player, else "cleared" once every target is off, else "playing".
// Both end states last for the rest of the run; a lost game can no longer be cleared and the other way round.
const char* gameStateName(bool playerHit, bool allEnemiesInactive);

// Pretty-printed JSON, keys in a fixed order, the game state named from the two flags (gameStateName);
// floats with nine significant digits so that equal states give equal bytes and every float reads back exactly.
std::string formatStateReport(const StateReport& report);

// Writes the formatted report to path through a temporary file renamed at the end. On failure prints one
// error line naming the file and the reason, leaves the name as it was and returns false.
bool writeStateReportFile(const std::string& path, const StateReport& report);
