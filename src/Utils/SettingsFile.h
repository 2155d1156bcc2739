// One INI settings file, found through the asset lookup; a file that cannot be read yields defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A settings file holding more bytes than this counts as unreadable: the settings are a few lines, and a
// device such as /dev/zero given as a file would otherwise never end.
inline constexpr std::size_t maxSettingsFileBytes = std::size_t{1024} * 1024;
// The longest line a settings file may hold, without its line end (a newline, or a carriage return and a
// newline): a longer line is skipped whole, with a warning.
inline constexpr std::size_t maxSettingsLineBytes = 199;

class SettingsFile {
public:
    // Resolves the name with findAssetPath and parses it. When the walk finds nothing but the name, taken
    // from the working directory, is a readable file, that file is read and one LOG line says so. Prints the
    // bare failure line when it cannot load (missing, unreadable or larger than maxSettingsFileBytes).
    // Fatal only through the lookup (duplicates, unreadable executable path).
    explicit SettingsFile(const std::string& name);

    // The file that SettingsFile(name) reads: the walk's find, else the name from the working directory when it
    // opens there (fromWorkingDirectory tells which); empty when neither. Prints nothing.
    static std::string lookUp(const std::string& name, bool* fromWorkingDirectory = nullptr);

    // Parses the file at a path chosen by the caller (no lookup), with the same bound and failure line; the
    // failure line names the path.
    static SettingsFile atPath(const std::string& path);

    int parseStatus() const;  // 0 parsed, >0 first bad line, <0 not loaded

    // Sections and keys match without regard to case; a key given several times keeps its last value (and the
    // file's reading printed one warning naming it).
    std::string getString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Base 0 ("0x20" hex, "010" octal), trailing text ignored; the default when no digit was read or the
    // value does not fit in 32 bits.
    int32_t getInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    // Decimal or hexadecimal floating text; the default when nothing was read or the value is not finite
    // (nan, inf, or beyond the range of a double such as 1e309).
    double getReal(const std::string& section, const std::string& key, double defaultValue) const;
    // getReal kept as float; also the default when the value is beyond the range of a float.
    float getFloat(const std::string& section, const std::string& key, float defaultValue) const;
    // true/yes/on/1 and false/no/off/0 in any case; anything else gives the default.
    bool getBoolean(const std::string& section, const std::string& key, bool defaultValue) const;

    // The parsed file (public for the parser).
    struct Values;

    // Why a player's settings file at path cannot stand in for the installed one (it does not exist, is a link to
    // nothing, is not a regular file, or does not open for reading), or empty when it can. Never blocks (a FIFO
    // is refused unopened).
    static std::string unusableReason(const std::string& path);

private:
    SettingsFile() = default;
    // Reads and parses path; on failure prints the bare line naming name.
    void load(const std::string& path, const std::string& name);

    int status_ = -1;
    std::shared_ptr<const Values> values_;  // null when the file was not loaded
};
