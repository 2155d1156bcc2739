// The frame loop around the framework's frame cycle, and the shutdown after it: where the scene meets the
// harness (scripts, recording, screenshot, state report, benchmark).
#pragma once

#include "Benchmark.h"
#include "FrameStatistics.h"
#include "GameSettings.h"
#include "OverlayNotices.h"
#include "RunOptions.h"
#include "Startup.h"
#include "StateReport.h"

class FrontEnd;
class HitCue;
class Overlay;
class RoundControl;

// The objects of the running game that start-up makes and the loop drives: the round (pause, restart, its
// clock) and the overlay. Not owned.
struct GameControls {
    RoundControl& round;
    Overlay& overlay;
};

// Hangs the controls on the window, installs the input callbacks, starts the scene and runs frames until the
// window is asked to close or the frame limit is reached (one frame for a plain headless run, which then saves its last frame as a
// screenshot). A scripted run feeds its events after each poll; at the end the state report, the benchmark
// summary and the per-frame file are written as the run options ask. startup: the measured start-up
// phases, printed with the benchmark summary. Returns false when the screenshot, the state report or the
// per-frame file could not be written (each failure has printed its error line); the loop and the other
// files go on regardless.
bool runMainLoop(GameContext& context, const GameSettings& settings, GameControls controls, const RunOptions& run = {},
                 const StartupPhaseTimes& startup = {});

// The round and the overlay around one frame; each may be absent.
struct FrameControls {
    RoundControl* round = nullptr;               // paused: nothing moves; playing: its clock runs with the frame
    Overlay* overlay = nullptr;                  // drawn over the scene when shown
    const RecentFrames* recentFrames = nullptr;  // the overlay's frame graph
    const OverlayNotices* notices = nullptr;     // drawn, while there are any, even with the overlay hidden
    HitCue* hitCue = nullptr;                    // the crosshair's hit marker, run by the frames that run the game
    const FrontEnd* frontEnd = nullptr;          // a player's screens: hold the world, draw over it
};

// One frame up to its submission: updateScene (holdScene while paused), the fence wait and image acquisition,
// uploadScene, and the recording and submission of drawScene's commands with the overlay's on top. The caller
// presents (crvPresentCurrentSwapchainImage). When times is given, the CPU milliseconds of update, upload and
// recording are stored in it.
void recordFrame(float dtMs, FramePhaseTimes* times = nullptr, const FrameControls& controls = {});

// The game state of the built scene now, for the state report; frames is the number of frames the loop has run.
StateReport captureStateReport(int64_t frames);

// Waits for the device, then destroys the overlay's objects (when given), the depth image, the scene, the
// framework, the swapchain, device, surface, instance and window, and terminates the window system.
void shutDown(GameContext& context, Overlay* overlay = nullptr);
