// The scene's lifetime: its assembly and the per-frame phases that the main loop calls at fixed points.
#pragma once

#include "GameSettings.h"
#include "Input.h"
#include "Startup.h"

struct Scene;

// Wall-clock milliseconds of the assembly's phases.
struct SceneBuildTimes {
    double pipelinesMs = 0.0;         // the object pipelines, compiled and warmed
    double texturesAndNoiseMs = 0.0;  // DDS textures, noise texture, samplers
    double lightmapBakeMs = 0.0;      // room mesh and the lightmap bake
    double sceneObjectsMs = 0.0;      // everything else: buffers, meshes, model, cameras, bodies, targets
};

// Between startUp and the main loop: builds the one scene (SceneAssembly.h). Fatal on a missing asset.
// When times is given, the assembly's phases are timed into it.
void buildScene(const GameContext& context, const GameSettings& settings, SceneBuildTimes* times = nullptr);
// The swapchain's size in pixels (at build time and after each rebuild): the projections follow its aspect.
void setSceneViewportSize(uint32_t width, uint32_t height);
// The scene built by buildScene until destroyScene; null outside that span.
Scene* currentScene();

// Once before the loop, after the input callbacks are installed: physics world and particle system.
void startScene();
// Every frame after the frame timer's tick; dtMs is the frame time in whole milliseconds. Reads the cursor
// of the scene's window (or the scripted one) first.
void updateScene(float dtMs);
// The same with the cursor already read (sceneCursorPosition): a benchmark leaves the window-system round
// trip out of the game's own update time.
void updateScene(float dtMs, CursorPosition cursor);
CursorPosition sceneCursorPosition();
// Every frame after the frame fence wait: uniform blocks and particle uploads.
void uploadScene(float dtMs);
// Every frame inside the render pass, recording into crvGetCurrentCommandBuffer().
void drawScene();
// Once at shutdown, after the device is idle and the depth image is gone, before the framework is destroyed.
// Releases every Vulkan object of the scene, then the scene record with its bodies, player and targets;
// does nothing when no scene was built.
void destroyScene();
