// One INI settings file, found through the asset lookup; a file that cannot be read yields defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class SettingsFile {
public:
    // Resolves the name with findAssetPath and parses it; prints the bare failure line when it cannot load.
    explicit SettingsFile(const std::string& name);

    int parseStatus() const;  // 0 parsed, >0 first bad line, <0 not loaded

    std::string getString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    int32_t getInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;  // base 0
    double getReal(const std::string& section, const std::string& key, double defaultValue) const;
    bool getBoolean(const std::string& section, const std::string& key, bool defaultValue) const;

private:
    int status_ = -1;
    // section=key in lower case -> value (several occurrences joined by newlines)
    struct Values;
    std::shared_ptr<const Values> values_;
};
