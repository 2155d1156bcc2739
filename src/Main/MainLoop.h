// The frame loop around the framework's frame cycle, and the shutdown after it.
#pragma once

#include "CommandLine.h"
#include "GameSettings.h"
#include "Startup.h"

// Installs the input callbacks, starts the scene and runs frames until the window is asked to close; a
// headless run renders one frame, saves it as a screenshot and leaves.
void runMainLoop(GameContext& context, const GameSettings& settings, const CommandLineOptions& options);

// One frame up to its submission: updateScene, the fence wait and image acquisition, uploadScene, and the
// recording and submission of drawScene's commands. The caller presents (crvPresentCurrentSwapchainImage).
void recordFrame(float dtMs);

// Waits for the device, then destroys the depth image, the scene, the framework, the swapchain, device,
// surface, instance and window, and terminates the window system.
void shutDown(GameContext& context);
