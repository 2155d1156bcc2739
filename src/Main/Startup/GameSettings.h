// The values the game takes from its three settings files at start-up.
#pragma once

#include "CommandLine.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct GameSettings {
    int32_t width = 800;   // window and swapchain width in pixels
    int32_t height = 800;  // window and swapchain height in pixels
    bool fullscreen = false;
    std::string title = "TALDOR 2023";
    float fov = 60.0f;  // vertical field of view in degrees
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    float yaw = 0.0f;              // initial yaw of every camera, degrees
    float pitch = 0.0f;            // initial pitch of every camera, degrees
    float aspect = 1.0f;           // width / height
    bool depthtest = true;         // whether the framebuffers get a depth attachment
    float lookSensitivity = 1.0f;  // how far the view turns per cursor pixel or stick throw, as a factor
    bool invertLook = false;       // moving the mouse or the right stick up looks down
    bool overlay = false;          // the overlay is shown from the start (the window setting, --overlay or
                                   // --developer_panel)
    bool developerPanel = false;   // with the developer's panel (--developer_panel)
    float volume = 1.0f;           // the sound's loudness, 0 (silent) to 1
};

inline constexpr float maximumLookSensitivity = 10.0f;

inline constexpr const char* windowSettingsName = "assets/settings/window.ini";
inline constexpr const char* cameraSettingsName = "assets/settings/camera_front.ini";
inline constexpr const char* rendererSettingsName = "assets/settings/renderer_standard.ini";
inline constexpr const char* audioSettingsName = "assets/settings/audio.ini";

// Reads the window, camera, renderer and audio files and starts the input state from the renderer switches. A
// player's own copy of a file in playerSettingsDirectory() is read in place of the installed one; the
// camera and renderer files named on the command line win over both. Missing files give defaults, never an
// error; camera values that cannot make a picture (fov outside 0 to 180 degrees, near not above 0, far not
// above near) and a volume outside 0 to 1 keep their defaults with a warning.
GameSettings readGameSettings(const CommandLineOptions& options);

// Where a player keeps their own settings files: $XDG_CONFIG_HOME/taldor, or $HOME/.config/taldor when that
// is unset, empty or relative; empty when neither gives an absolute folder.
std::filesystem::path playerSettingsDirectory(const std::string& xdgConfigHome, const std::string& home);
// The same, from this process's XDG_CONFIG_HOME and HOME.
std::filesystem::path playerSettingsDirectory();
// The player's own copies of the settings files that readGameSettings would read in place of the installed ones,
// whether they exist or not; none without a settings folder.
std::vector<std::filesystem::path> playerSettingsFiles();

// The error message for a window size the window system cannot be asked for (negative), naming the values
// as written; empty when the size can be passed on. A zero size is left to the window system to refuse.
std::string windowSizeProblem(const GameSettings& settings);
