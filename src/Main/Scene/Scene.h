// The scene's lifetime: its assembly and the per-frame phases that the main loop calls at fixed points.
#pragma once

#include "FrameTimer.h"
#include "GameSettings.h"
#include "Input.h"
#include "SceneEvents.h"
#include "Startup.h"

#include <vector>

struct Scene;

// Between startUp and the main loop: builds the one scene (SceneAssembly.h). Fatal on a missing asset.
// When times is given, the assembly's phases are added to it (all but windowAndDeviceMs).
void buildScene(const GameContext& context, const GameSettings& settings, StartupPhaseTimes* times = nullptr);
// The swapchain's size in pixels (at build time and after each rebuild): the projections follow its aspect.
void setSceneViewportSize(uint32_t width, uint32_t height);
// The scene built by buildScene until destroyScene; null outside that span.
Scene* currentScene();
// The same scene, where one must exist: fatal outside that span.
Scene& builtScene();

// Once before the loop, after the input callbacks are installed: physics world and particle system.
void startScene();
// A new round, as from a fresh start of the game: the player, the bullet, the weapon, the targets and the
// cameras as the assembly made them, a new physics world, no particles, and the random sequence from its
// start. The GPU objects, the viewport and the input state (camera mode, render switches) stay; the loop starts
// the wheel's zoom again (startRoundInput, Input.h).
void restartRound();
// Every frame after the frame timer's tick; dtMs is the frame time in whole milliseconds. Reads the cursor
// of the scene's window (or the scripted one) first.
void updateScene(float dtMs);
// The same with the cursor already read (sceneCursorPosition): a benchmark leaves the window-system round
// trip out of the game's own update time.
void updateScene(float dtMs, CursorPosition cursor);
CursorPosition sceneCursorPosition();
// What the last updateScene did, in the order it was found (SceneEvents.h); emptied at the start of each update.
// For sound and display only: the simulation never reads it.
const std::vector<SceneEvent>& sceneEvents();
// The view matrix (world to camera) of the camera the current mode shows: where the sound is heard from.
glm::mat4 shownCameraView();
// Where a shot fired now would first strike, as the shown view sees it (ShotPrediction.h): the point as a
// fraction of the frame's width and height from its top left corner, and whether the bullet passes through a
// target's hit sphere on the way. Nothing outside the player view, in a lost round (the handgun no longer
// fires) or where the point is off the screen.
struct SceneAim {
    bool visible = false;
    glm::vec2 screen{0.5f};
    bool onTarget = false;
};
SceneAim predictSceneAim();

// The same camera's projection times view as the frame is drawn with (fitted to the window's aspect, clip-space y
// down): where the overlay finds the targets on the screen.
glm::mat4 shownCameraViewProjection();
// A paused frame, in place of updateScene: nothing moves and nothing happens (no events), and the cameras take
// the cursor where it is now without turning, so that the view does not jump when the game resumes.
void holdScene(CursorPosition cursor);
// Every frame after the frame fence wait: uniform blocks and particle uploads. With worldRunning false (a paused
// frame) the particles neither move nor emit.
void uploadScene(float dtMs, bool worldRunning = true);
// Every frame inside the render pass, recording into crvGetCurrentCommandBuffer().
void drawScene();
// Once at shutdown, after the device is idle and the depth image is gone, before the framework is destroyed.
// Releases every Vulkan object of the scene, then the scene record with its bodies, player and targets;
// does nothing when no scene was built.
void destroyScene();
