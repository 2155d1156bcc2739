// The values the game takes from its three settings files at start-up.
#include "GameSettings.h"

#include "Input.h"
#include "SettingsFile.h"

// Builds the start-up settings by opening the window, camera and renderer files in turn, passing a
// fallback value with each lookup. Values go into the returned struct, except four renderer
// switches that go straight into the global input state, so a call also resets held keys and zoom.
// windowSizeProblem judges the resulting size separately.
GameSettings readGameSettings(const CommandLineOptions& options)
{
    GameSettings settings;
    {
        const SettingsFile window(windowSettingsName);
        settings.width = window.getInteger("window", "width", 800);
        settings.height = window.getInteger("window", "height", 800);
        settings.fullscreen = window.getBoolean("window", "fullscreen", false);
        settings.title = window.getString("window", "title", "TALDOR 2023");
    }
    {
        const SettingsFile camera(options.initCamera ? options.initCameraFilepath : std::string(cameraSettingsName));
        settings.fov = camera.getFloat("camera", "fov", 60.0f);
        settings.nearPlane = camera.getFloat("camera", "near", 0.1f);
        settings.farPlane = camera.getFloat("camera", "far", 100.0f);
        settings.yaw = camera.getFloat("camera", "yaw", 0.0f);
        settings.pitch = camera.getFloat("camera", "pitch", 0.0f);
        // Needs the window block to have run first. The casts keep the fraction: 1280 by 720 gives
        // about 1.78, where integer division would give 1.
        settings.aspect = static_cast<float>(settings.width) / static_cast<float>(settings.height);
    }
    {
        const SettingsFile renderer(options.initRenderer ? options.initRendererFilepath
                                                         : std::string(rendererSettingsName));
        resetInputState(renderer.getBoolean("renderer", "wireframe", false),
                        renderer.getBoolean("renderer", "backface_culling", false),
                        renderer.getBoolean("renderer", "normals", false),
                        renderer.getBoolean("renderer", "texcoords", false));
        settings.depthtest = renderer.getBoolean("renderer", "depthtest", true);
    }
    return settings;
}

std::string windowSizeProblem(const GameSettings& settings)
{
    // Zero passes; only a negative side yields a message, and an empty string means no problem.
    if (settings.width >= 0 && settings.height >= 0) return {};
    return "Invalid window size " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
           " in the window settings";
}
