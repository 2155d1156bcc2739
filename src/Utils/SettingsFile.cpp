// Settings files read with the system's inih INIReader (its default build has the parse rules we rely on).
#include "SettingsFile.h"

#include "Log.h"
#include "PathUtils.h"

#include <INIReader.h>

struct SettingsFile::Values {
    explicit Values(const std::string& path) : reader(path) {}
    INIReader reader;
};

SettingsFile::SettingsFile(const std::string& name)
{
    const std::string path = findAssetPath(name);
    if (!path.empty()) {
        auto values = std::make_shared<const Values>(path);
        status_ = values->reader.ParseError();
        if (status_ >= 0) {
            values_ = std::move(values);
        }
    }
    if (status_ < 0) {
        taldor_log::writeBareLine("ERROR: Failed to load '" + name + "'. Using default values instead.");
    }
}

int SettingsFile::parseStatus() const
{
    return status_;
}

std::string SettingsFile::getString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const
{
    return values_ ? values_->reader.Get(section, key, defaultValue) : defaultValue;
}

int32_t SettingsFile::getInteger(const std::string& section, const std::string& key, int32_t defaultValue) const
{
    // INIReader yields a long; the settings are 32-bit, so wider values wrap like a C conversion would.
    return values_ ? static_cast<int32_t>(values_->reader.GetInteger(section, key, defaultValue)) : defaultValue;
}

double SettingsFile::getReal(const std::string& section, const std::string& key, double defaultValue) const
{
    return values_ ? values_->reader.GetReal(section, key, defaultValue) : defaultValue;
}

bool SettingsFile::getBoolean(const std::string& section, const std::string& key, bool defaultValue) const
{
    return values_ ? values_->reader.GetBoolean(section, key, defaultValue) : defaultValue;
}
