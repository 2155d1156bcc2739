// Settings files read whole into memory (so that the size stays bounded), then parsed a line at a time.
#include "SettingsFile.h"

#include "ConsoleText.h"
#include "FileAccess.h"
#include "Log.h"
#include "PathUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// The whole file, or nothing when it cannot be read or holds more than the bound (a device such as
// /dev/zero never ends).
std::optional<std::string> readBounded(const std::string& path)
{
    return readWholeFile(path, "Settings file", maxSettingsFileBytes);
}

// The parser's rules, which the settings files have always followed: ';' and '#' start a comment line, ';' after
// white space an inline comment; "[section]" (names cut to 49 characters), then "key = value" or "key: value",
// both trimmed; a line that starts with white space other than spaces and tabs (which the reader drops) continues
// the value of the key above it; a byte-order mark before the first line is skipped. The first line that is none
// of these is the file's parse status; the lines after it are still read.
constexpr std::size_t maxNameBytes = 49;

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char* skipSpace(char* text)
{
    while (*text != '\0' && isSpace(*text)) ++text;
    return text;
}

char* trimEnd(char* text)
{
    char* end = text + std::strlen(text);
    while (end > text && isSpace(end[-1])) *--end = '\0';
    return text;
}

// The first of chars in text, or the start of an inline comment (';' after white space), or the text's end.
char* findCharsOrComment(char* text, const char* chars)
{
    bool afterSpace = false;
    while (*text != '\0' && (chars == nullptr || std::strchr(chars, *text) == nullptr) &&
           !(afterSpace && *text == ';')) {
        afterSpace = isSpace(*text);
        ++text;
    }
    return text;
}

std::string cutName(const char* name)
{
    return std::string(name, ::strnlen(name, maxNameBytes));
}

}  // namespace

struct SettingsFile::Values {
    std::map<std::string, std::string> entries;  // "section=key" in lower case -> value text
    std::vector<std::string> repeated;           // "section.key" of each key given more than once, in file order
};

namespace {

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

// A key given several times keeps its last value, whatever kind of value it is, and is noted once.
void storeValue(SettingsFile::Values& values, const std::string& section, const char* name, const char* value)
{
    const auto [entry, added] = values.entries.insert_or_assign(makeKey(section, name), value);
    const std::string key = lowerCase(section + "." + name);
    if (!added && std::find(values.repeated.begin(), values.repeated.end(), key) == values.repeated.end()) {
        values.repeated.push_back(key);
    }
}

class Parser {
public:
    explicit Parser(SettingsFile::Values& values) : values_(values) {}

    // One line's text (up to its first zero byte), which the parser may change in place; lineNumber from 1.
    void parse(char* line, int lineNumber)
    {
        char* start = skipSpace(trimEnd(line));
        if (*start == '\0' || *start == ';' || *start == '#') return;
        if (!previousName_.empty() && start > line) {
            // A continuation line: one more value of the key above.
            char* end = findCharsOrComment(start, nullptr);
            *end = '\0';
            trimEnd(start);
            storeValue(values_, section_, previousName_.c_str(), start);
            return;
        }
        if (*start == '[') {
            char* end = findCharsOrComment(start + 1, "]");
            if (*end == ']') {
                *end = '\0';
                section_ = cutName(start + 1);
                previousName_.clear();
            } else {
                noteError(lineNumber);
            }
            return;
        }
        char* end = findCharsOrComment(start, "=:");
        if (*end != '=' && *end != ':') {
            noteError(lineNumber);
            return;
        }
        *end = '\0';
        const char* name = trimEnd(start);
        char* value = end + 1;
        *findCharsOrComment(value, nullptr) = '\0';
        value = trimEnd(skipSpace(value));
        previousName_ = cutName(name);
        storeValue(values_, section_, name, value);
    }

    int status() const { return error_; }

private:
    void noteError(int lineNumber)
    {
        if (error_ == 0) error_ = lineNumber;
    }

    SettingsFile::Values& values_;
    std::string section_;
    std::string previousName_;
    int error_ = 0;
};

// Reads the file's lines into one bounded buffer of our own and parses each; returns the parse status. A line
// ends at a newline, a carriage return before it is part of the line end; spaces and tabs that start a line are
// dropped (an indented line is a line of its own, never the continuation of the value above it). A zero byte is
// copied like any other (and then ends the line's text for the parser). A line longer than
// maxSettingsLineBytes is skipped whole, with one warning naming the file and the line: cut into pieces, its tail
// would be read as a line of its own (a comment's tail as a setting).
int parseLines(const std::string& bytes, const std::string& name, SettingsFile::Values& values)
{
    std::array<char, maxSettingsLineBytes + 1> line{};  // a line's text and its terminating zero
    Parser parser(values);
    const char* next = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    // A byte-order mark is no part of the first line: neither its text nor its length.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) next += 3;
    int lineNumber = 0;
    while (true) {
        while (next != end && (*next == ' ' || *next == '\t')) ++next;
        if (next == end) break;
        ++lineNumber;
        const auto* newline = static_cast<const char*>(std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
        const char* textEnd = newline != nullptr ? newline : end;
        if (newline != nullptr && textEnd != next && textEnd[-1] == '\r') --textEnd;
        const auto length = static_cast<std::size_t>(textEnd - next);
        const char* const start = next;
        next = newline != nullptr ? newline + 1 : end;
        if (length > maxSettingsLineBytes) {
            logWarning("Settings file '" << printableText(name) << "' line " << lineNumber << " is longer than "
                                         << maxSettingsLineBytes << " bytes; the line is skipped");
            continue;
        }
        std::memcpy(line.data(), start, length);
        line[length] = '\0';
        parser.parse(line.data(), lineNumber);
    }
    return parser.status();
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
            status_ = parseLines(*bytes, name, *values);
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
