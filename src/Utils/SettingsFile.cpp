// Settings files parsed with the system's inih library, read from memory so that the size stays bounded.
#include "SettingsFile.h"

#include "ConsoleText.h"
#include "FileAccess.h"
#include "Log.h"
#include "PathUtils.h"

#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// The whole file, or nothing when it cannot be read, is no regular file (a FIFO, a device such as /dev/zero that
// never ends) or holds more than the bound. Never waits.
std::optional<std::string> readBounded(const std::string& path)
{
    return readWholeFile(path, "Settings file", maxSettingsFileBytes);
}

struct MemoryStream {
    const char* next;
    const char* end;
    const std::string* name;  // the file as its warnings name it
    int lineNumber = 0;       // of the line read last, from 1
};

// inih's line reader over memory: one line of the file at a time, up to and including its newline, within the
// size - 1 bytes that the parser's line buffer holds; a zero byte is copied like any other (and then ends the
// line's text for the parser). A longer line is skipped whole, with one warning naming the file and the line:
// cut into pieces, its tail would be read as a line of its own (a comment's tail as a setting). Spaces and tabs
// that start a line are dropped: an indented line is a line of its own, never the continuation of the value
// above it.
char* readLine(char* line, int size, void* stream)
{
    auto* memory = static_cast<MemoryStream*>(stream);
    while (memory->next != memory->end && (*memory->next == ' ' || *memory->next == '\t')) ++memory->next;
    if (memory->next == memory->end || size < 2) return nullptr;
    ++memory->lineNumber;
    const auto* newline =
        static_cast<const char*>(std::memchr(memory->next, '\n', static_cast<std::size_t>(memory->end - memory->next)));
    const char* start = memory->next;
    auto length = static_cast<std::size_t>((newline != nullptr ? newline : memory->end) - start);
    // A carriage return before the newline is part of the line end (a file saved with CRLF line ends).
    if (newline != nullptr && length > 0 && start[length - 1] == '\r') --length;
    const auto room = static_cast<std::size_t>(size - 1);
    memory->next = newline != nullptr ? newline + 1 : memory->end;
    if (length > room) {
        logWarning("Settings file '" << printableText(*memory->name) << "' line " << memory->lineNumber
                                     << " is longer than " << room << " bytes; the line is skipped");
        // An empty line in its place keeps the parser's line numbers those of the file.
        line[0] = '\0';
        return line;
    }
    std::memcpy(line, start, length);
    std::size_t count = length;
    if (newline != nullptr && count < room) line[count++] = '\n';
    line[count] = '\0';
    return line;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string makeKey(const std::string& section, const std::string& key)
{
    return lowerCase(section + "=" + key);
}

}  // namespace

struct SettingsFile::Values {
    std::map<std::string, std::string> entries;  // "section=key" in lower case -> value text
    std::vector<std::string> repeated;           // "section.key" of each key given more than once, in file order
};

namespace {

// A key given several times keeps its last value, whatever kind of value it is, and is noted once.
int storeValue(void* user, const char* section, const char* name, const char* value)
{
    if (name == nullptr) return 1;
    auto* values = static_cast<SettingsFile::Values*>(user);
    const auto [entry, added] = values->entries.insert_or_assign(makeKey(section, name), value != nullptr ? value : "");
    const std::string key = lowerCase(std::string(section) + "." + name);
    if (!added && std::find(values->repeated.begin(), values->repeated.end(), key) == values->repeated.end()) {
        values->repeated.push_back(key);
    }
    return 1;
}

// A name that the walk did not find, taken from the working directory: the path when it opens for reading.
std::string workingDirectoryFile(const std::string& name)
{
    std::error_code ignored;
    if (name.empty() || std::filesystem::path(name).is_absolute() || std::filesystem::is_directory(name, ignored)) {
        return {};
    }
    // Opened only to see that it opens, without ever waiting: the reading proper opens it again.
    if (!openForReading(name, "Settings file", UINT64_MAX).isOpen()) return {};
    const std::filesystem::path full = std::filesystem::absolute(name, ignored);
    return full.empty() ? name : full.lexically_normal().string();
}

}  // namespace

std::string SettingsFile::lookUp(const std::string& name, bool* fromWorkingDirectory)
{
    std::string path = findAssetPath(name);
    if (fromWorkingDirectory != nullptr) *fromWorkingDirectory = path.empty();
    return path.empty() ? workingDirectoryFile(name) : path;
}

SettingsFile::SettingsFile(const std::string& name)
{
    bool inWorkingDirectory = false;
    const std::string path = lookUp(name, &inWorkingDirectory);
    if (inWorkingDirectory && !path.empty()) {
        logInfo("Settings file '" + printableText(name) + "' read from the working directory: " + printableText(path));
    }
    load(path, name);
}

SettingsFile SettingsFile::atPath(const std::string& path)
{
    SettingsFile settings;
    settings.load(path, path);
    return settings;
}

void SettingsFile::load(const std::string& path, const std::string& name)
{
    if (!path.empty()) {
        if (const std::optional<std::string> bytes = readBounded(path)) {
            auto values = std::make_shared<Values>();
            MemoryStream stream{bytes->data(), bytes->data() + bytes->size(), &name};
            status_ = ini_parse_stream(readLine, &stream, storeValue, values.get());
            for (const std::string& key : values->repeated) {
                logWarning("Settings file '" + printableText(name) + "' gives '" + printableText(key) +
                           "' more than once; the last value counts");
            }
            if (status_ >= 0) values_ = std::move(values);
        }
    }
    if (status_ < 0) {
        taldor_log::writeBareLine("ERROR: Failed to load '" + printableText(name) + "'. Using default values instead.");
    }
}

int SettingsFile::parseStatus() const
{
    return status_;
}

std::string SettingsFile::getString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const
{
    if (!values_) return defaultValue;
    const auto found = values_->entries.find(makeKey(section, key));
    return found == values_->entries.end() ? defaultValue : found->second;
}

int32_t SettingsFile::getInteger(const std::string& section, const std::string& key, int32_t defaultValue) const
{
    const std::string text = getString(section, key, "");
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 0);
    // strtol saturates out-of-range text; a value that does not fit the 32-bit setting is no value for it.
    if (end == text.c_str() || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return defaultValue;
    }
    return static_cast<int32_t>(value);
}

double SettingsFile::getReal(const std::string& section, const std::string& key, double defaultValue) const
{
    const std::string text = getString(section, key, "");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // "nan", "inf" and overflowing text such as 1e309 would spread through every matrix built from them.
    return end == text.c_str() || !std::isfinite(value) ? defaultValue : value;
}

float SettingsFile::getFloat(const std::string& section, const std::string& key, float defaultValue) const
{
    const double value = getReal(section, key, defaultValue);
    return std::fabs(value) > static_cast<double>(FLT_MAX) ? defaultValue : static_cast<float>(value);
}

bool SettingsFile::getBoolean(const std::string& section, const std::string& key, bool defaultValue) const
{
    const std::string text = lowerCase(getString(section, key, ""));
    if (text == "true" || text == "yes" || text == "on" || text == "1") return true;
    if (text == "false" || text == "no" || text == "off" || text == "0") return false;
    return defaultValue;
}

std::string SettingsFile::unusableReason(const std::string& path)
{
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return errnoReason(errno);
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        return S_ISLNK(entry.st_mode) ? "a link to nothing (" + errnoReason(errno) + ")" : errnoReason(errno);
    }
    if (S_ISDIR(file.st_mode)) return "a directory, not a file";
    if (!S_ISREG(file.st_mode)) return "not a regular file";
    // Opened without waiting, and only to see that it opens: the reading proper opens it again.
    // Any size: a file beyond the bound is the reading's failure, told as such.
    const ReadableFile opened = openForReading(path, "Settings file", UINT64_MAX);
    return opened.isOpen() ? std::string() : opened.reason();
}
