// The values the game takes from its three settings files at start-up.
#include "GameSettings.h"

#include "ConsoleText.h"
#include "Input.h"
#include "Log.h"
#include "SettingsFile.h"
#include "XdgFolders.h"

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The player's own copy of an installed settings file, opened in its place; otherwise the lookup of the name.
SettingsFile openSettings(const std::string& name)
{
    // Only the file name of the installed path is kept: assets/settings/window.ini is looked for
    // as window.ini directly in the player's folder.
    const fs::path directory = playerSettingsDirectory();
    if (!directory.empty()) {
        const fs::path own = directory / fs::path(name).filename();
        std::error_code error;
        // symlink_status looks at the entry itself and does not follow a link, so a link whose
        // target is gone still counts as present. A missing file gives the type not_found, while a
        // lookup that fails for another reason gives none; the two cases part below.
        const fs::file_status entry = fs::symlink_status(own, error);
        // A folder on the way that cannot be searched hides whether the file is there: the player is told.
        if (entry.type() == fs::file_type::none) {
            logWarning("Not using the player's settings file " + printableText(own.string()) + ": it cannot be read (" +
                       error.message() + "); reading the installed one");
            return SettingsFile(name);
        }
        // Any entry under the name, a link to nothing included; only a regular file that opens is read.
        if (fs::exists(entry)) {
            // An empty reason means the copy can be used. Any other text goes into the warning,
            // and control falls through to the lookup at the end.
            const std::string problem = SettingsFile::unusableReason(own.string());
            if (problem.empty()) {
                logInfo("Using the player's settings file " + printableText(own.string()));
                return SettingsFile::atPath(own.string());
            }
            logWarning("Not using the player's settings file " + printableText(own.string()) + ": " + problem +
                       "; reading the installed one");
        }
    }
    return SettingsFile(name);
}

// Stream output drops trailing zeros, so 100.0f reads 100 and 0.1f reads 0.1 in the warnings,
// where std::to_string would give 100.000000 and 0.100000.
std::string formatted(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// A camera value the projection cannot make a picture with keeps its default, and one warning says so. A key
// that is absent (or whose text gave no number) already holds its default and is not checked.
float checkedCameraValue(const SettingsFile& camera, const char* key, float value, float defaultValue, bool usable,
                         const std::string& range)
{
    // An absent key returns its value even when usable is false. The near and far checks rely on
    // this: the one whose key is not in the file stays silent and the other has to give way.
    if (usable || camera.getString("camera", key, "").empty()) return value;
    logWarning("Camera setting '" + std::string(key) + "' = " + printableText(camera.getString("camera", key, "")) +
               " is not " + range + "; using the default " + formatted(defaultValue));
    return defaultValue;
}

}  // namespace

fs::path playerSettingsDirectory(const std::string& xdgConfigHome, const std::string& home)
{
    return xdgGameFolder(xdgConfigHome, home, ".config");
}

fs::path playerSettingsDirectory()
{
    return playerSettingsDirectory(environmentValue("XDG_CONFIG_HOME"), homeDirectory());
}

// Builds each path as openSettings does, from the folder and the bare file name; the two must stay
// in step, and a further settings file has to be added to this list as well.
std::vector<fs::path> playerSettingsFiles()
{
    const fs::path directory = playerSettingsDirectory();
    if (directory.empty()) return {};
    std::vector<fs::path> files;
    for (const char* name : {windowSettingsName, cameraSettingsName, rendererSettingsName, audioSettingsName}) {
        files.push_back(directory / fs::path(name).filename());
    }
    return files;
}

GameSettings readGameSettings(const CommandLineOptions& options)
{
    GameSettings settings;
    {
        const SettingsFile window = openSettings(windowSettingsName);
        settings.width = window.getInteger("window", "width", 800);
        settings.height = window.getInteger("window", "height", 800);
        settings.fullscreen = window.getBoolean("window", "fullscreen", false);
        settings.title = window.getString("window", "title", "TALDOR 2023");
        settings.developerPanel = options.developerPanel;
        // Each of the three sources can only switch the overlay on: with overlay = false in the
        // file, --developer_panel still shows it.
        settings.overlay = options.overlay || options.developerPanel || window.getBoolean("window", "overlay", false);
    }
    {
        const SettingsFile camera =
            options.initCamera ? SettingsFile(options.initCameraFilepath) : openSettings(cameraSettingsName);
        // The fallbacks come from the member initialisers of GameSettings, so a default changed
        // there also changes the value a refused setting returns to.
        const GameSettings defaults;
        const float fov = camera.getFloat("camera", "fov", defaults.fov);
        settings.fov = checkedCameraValue(camera, "fov", fov, defaults.fov, fov > 0.0f && fov < 180.0f,
                                          "strictly between 0 and 180 degrees");
        const float nearPlane = camera.getFloat("camera", "near", defaults.nearPlane);
        settings.nearPlane =
            checkedCameraValue(camera, "near", nearPlane, defaults.nearPlane, nearPlane > 0.0f, "above 0");
        // Far is compared with the near value already checked, then near with the resulting far.
        // With near = 150 and no far in the file, far stays at 100 without a warning and near
        // returns to 0.1 with one. With near = 60 and far = 50, far returns to 100 and near keeps
        // 60.
        const float farPlane = camera.getFloat("camera", "far", defaults.farPlane);
        settings.farPlane =
            checkedCameraValue(camera, "far", farPlane, defaults.farPlane, farPlane > settings.nearPlane,
                               "above near (" + formatted(settings.nearPlane) + ")");
        // A near plane at or beyond the default far plane, with no far value of the file's own to match it.
        settings.nearPlane = checkedCameraValue(camera, "near", settings.nearPlane, defaults.nearPlane,
                                                settings.farPlane > settings.nearPlane,
                                                "below far (" + formatted(settings.farPlane) + ")");
        settings.yaw = camera.getFloat("camera", "yaw", 0.0f);
        settings.pitch = camera.getFloat("camera", "pitch", 0.0f);
        const float sensitivity = camera.getFloat("camera", "look_sensitivity", defaults.lookSensitivity);
        settings.lookSensitivity = checkedCameraValue(camera, "look_sensitivity", sensitivity, defaults.lookSensitivity,
                                                      sensitivity > 0.0f && sensitivity <= maximumLookSensitivity,
                                                      "above 0 and at most " + formatted(maximumLookSensitivity));
        settings.invertLook = camera.getBoolean("camera", "invert_look", defaults.invertLook);
        // Needs the window values read above. The casts keep the fraction: 800 by 600 gives about
        // 1.333, where integer division would give 1.
        settings.aspect = static_cast<float>(settings.width) / static_cast<float>(settings.height);
    }
    {
        const SettingsFile renderer =
            options.initRenderer ? SettingsFile(options.initRendererFilepath) : openSettings(rendererSettingsName);
        // These four switches go to the input state and not into the returned settings, so a
        // second call of readGameSettings would reset them. They are passed by position as plain
        // booleans: a swapped pair would still compile.
        resetInputState(renderer.getBoolean("renderer", "wireframe", false),
                        renderer.getBoolean("renderer", "backface_culling", false),
                        renderer.getBoolean("renderer", "normals", false),
                        renderer.getBoolean("renderer", "texcoords", false));
        settings.depthtest = renderer.getBoolean("renderer", "depthtest", true);
    }
    {
        const SettingsFile audio = openSettings(audioSettingsName);
        const float volume = audio.getFloat("audio", "volume", 1.0f);
        // Both ends are allowed, so 0 is a valid silent setting; 1.5 is refused and becomes 1. A
        // NaN fails both comparisons and is refused too.
        const bool usable = volume >= 0.0f && volume <= 1.0f;
        if (!usable)
            logWarning("Audio setting 'volume' = " + printableText(audio.getString("audio", "volume", "")) +
                       " is not between 0 and 1; using the default 1");
        settings.volume = usable ? volume : 1.0f;
    }
    return settings;
}

std::string windowSizeProblem(const GameSettings& settings)
{
    // A width of -1 with a height of 600 gives the text "Invalid window size -1x600 in the window
    // settings".
    if (settings.width >= 0 && settings.height >= 0) return {};
    return "Invalid window size " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
           " in the window settings";
}
