// Test support: the game started once per GPU scene suite, and frames run and captured as the game runs them.
#pragma once

#include "GameSettings.h"
#include "PpmImage.h"
#include "Startup.h"

#include <gtest/gtest.h>

#include <string>

class SceneGpuFixture : public testing::Test {
protected:
    // The game's own settings and start-up (window, device, framework), shut down after the suite's last test.
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static constexpr float frameMs = 16.0f;  // a frame at 60 Hz

    // Polls, records and presents count frames of dtMs each.
    static void runFrames(int count, float dtMs = frameMs);

    // Runs one frame of dtMs and returns it as the headless screenshot saves it, to fileName.ppm in a temporary
    // folder, or in the folder that TALDOR_FRAME_DIR names, where the file is kept for a look.
    static PpmImage captureFrame(const std::string& fileName, float dtMs);

    static GameSettings settings_;
    static GameContext* context_;
};
