// The player's settings written back into the player's own copy of a settings file.
#include "SettingsWriteBack.h"

#include "CheckedFileWriter.h"
#include "PlayerFolders.h"
#include "SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

namespace fs = std::filesystem;

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The section a line opens ("[camera]" gives "camera"), or nothing.
std::optional<std::string> sectionOf(const std::string& line)
{
    const std::string text = trimmed(line);
    if (text.size() < 2 || text.front() != '[') return std::nullopt;
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return std::nullopt;
    return lowered(trimmed(text.substr(1, close - 1)));
}

// The key a line sets, or nothing for a comment, a blank line or a line without '=' or ':'.
std::optional<std::string> keyOf(const std::string& line)
{
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') return std::nullopt;
    const std::size_t separator = text.find_first_of("=:");
    if (separator == std::string::npos) return std::nullopt;
    return lowered(trimmed(text.substr(0, separator)));
}

std::optional<std::string> readWhole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (text.size() > maxSettingsFileBytes) return std::nullopt;
    return text;
}

}  // namespace

std::string withSettingValues(const std::string& text, const std::string& section,
                              const std::vector<SettingValue>& values)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::string wanted = lowered(section);
    std::vector<bool> placed(values.size(), false);
    // The last line of each key in the section, and the last line of the section (the last one that is not blank).
    std::vector<std::optional<std::size_t>> keyLine(values.size());
    std::optional<std::size_t> sectionEnd;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const std::optional<std::string> opened = sectionOf(lines[i])) {
            inSection = *opened == wanted;
            if (inSection) sectionEnd = i;
            continue;
        }
        if (!inSection) continue;
        if (!trimmed(lines[i]).empty()) sectionEnd = i;
        if (const std::optional<std::string> key = keyOf(lines[i])) {
            for (std::size_t v = 0; v < values.size(); ++v) {
                if (lowered(values[v].first) == *key) keyLine[v] = i;
            }
        }
    }
    for (std::size_t v = 0; v < values.size(); ++v) {
        if (!keyLine[v]) continue;
        lines[*keyLine[v]] = values[v].first + " = " + values[v].second;
        placed[v] = true;
    }
    std::vector<std::string> added;
    for (std::size_t v = 0; v < values.size(); ++v) {
        if (!placed[v]) added.push_back(values[v].first + " = " + values[v].second);
    }
    if (!sectionEnd) {
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.insert(lines.end(), added.begin(), added.end());
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd + 1), added.begin(), added.end());
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

std::string writePlayerSettings(const fs::path& folder, const std::string& installedName, const std::string& section,
                                const std::vector<SettingValue>& values)
{
    if (folder.empty()) return "there is no folder for the player's settings (HOME is not set)";
    const fs::path own = folder / fs::path(installedName).filename();
    std::optional<std::string> text = readWhole(own);
    if (!text && !installedName.empty() && fs::path(installedName).has_parent_path()) {
        const std::string installed = SettingsFile::lookUp(installedName);
        if (!installed.empty()) text = readWhole(installed);
    }
    std::string problem = makeFolders(folder);
    if (!problem.empty()) return problem;
    return writeFileChecked(own.string(), withSettingValues(text.value_or(""), section, values),
                            CheckedFileWriter::Placement::replaceKept);
}
