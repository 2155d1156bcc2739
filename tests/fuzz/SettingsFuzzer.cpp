// libFuzzer target for the settings reader: any file content parses or is skipped line by line, never crashes,
// and every getter gives a value of its kind (the default whenever the text does not convert or is not finite).
#include "SettingsFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void require(bool condition)
{
    if (!condition) __builtin_trap();
}

// One file per process, rewritten for every input; the reader only ever sees an absolute path.
const std::string& settingsPath()
{
    static const std::string path = "/tmp/taldor_settings_fuzz_" + std::to_string(::getpid()) + ".ini";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader's failure line goes to standard output; keep libFuzzer's report readable.
    require(std::freopen("/dev/null", "w", stdout) != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream file(settingsPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const SettingsFile settings(settingsPath());
    // The file exists and opens, so the status is never "not loaded".
    require(settings.parseStatus() >= 0);
    for (const char* section : {"window", "camera", "renderer", ""}) {
        for (const char* key : {"width", "height", "fullscreen", "title", "fov", "near", "far", "depthtest", ""}) {
            const std::string text = settings.getString(section, key, "\x01");
            const int32_t integer = settings.getInteger(section, key, -77);
            const double real = settings.getReal(section, key, -0.5);
            const bool flag = settings.getBoolean(section, key, true);
            const float single = settings.getFloat(section, key, -0.25f);
            // No text yields a value that is not finite: nan or infinity would reach the camera matrices.
            require(std::isfinite(real) && std::isfinite(single));
            // An absent key gives every default at once; a present one gives its text.
            if (text == "\x01") {
                require(integer == -77 && real == -0.5 && flag);
            }
        }
    }
    return 0;
}
