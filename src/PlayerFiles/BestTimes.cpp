// The five fastest cleared rounds a player has played, and their file's line format.
#include "BestTimes.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

constexpr const char* headerWord = "taldor best times ";
// Beyond any round a player sits through (about 19 years): keeps every sum and product far from overflow.
constexpr int64_t maximumMinutes = 9'999'999;

// A run of decimal digits of exactly the given length (0: one to seven digits), as a number.
bool parseDigits(const std::string& text, std::size_t& at, std::size_t length, int64_t& value)
{
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 7) ++end;
    if (end == at || (length != 0 && end - at != length)) return false;
    std::from_chars(text.data() + at, text.data() + end, value);
    at = end;
    return true;
}

bool expect(const std::string& text, std::size_t& at, char c)
{
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

bool isLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "M:SS.t YYYY-MM-DD" alone: the entry, or the reason it is not one.
std::string parseEntry(const std::string& line, BestTime& entry)
{
    std::size_t at = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t tenth = 0;
    if (!parseDigits(line, at, 0, minutes) || !expect(line, at, ':') || !parseDigits(line, at, 2, seconds) ||
        !expect(line, at, '.') || !parseDigits(line, at, 1, tenth)) {
        return "no round time of the form M:SS.t";
    }
    if (minutes > maximumMinutes) return "the round time is beyond any round";
    if (seconds >= 60) return "the round time's seconds are 60 or more";
    if (!expect(line, at, ' ')) return "no single space after the round time";
    const std::size_t dateStart = at;
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    if (!parseDigits(line, at, 4, year) || !expect(line, at, '-') || !parseDigits(line, at, 2, month) ||
        !expect(line, at, '-') || !parseDigits(line, at, 2, day) || at != line.size()) {
        return "no date of the form YYYY-MM-DD after the round time";
    }
    constexpr int64_t monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return "the date's month is not 1 to 12";
    const int64_t days = monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    if (day < 1 || day > days) return "the date's day is not in its month";
    entry.tenths = (minutes * 60 + seconds) * 10 + tenth;
    entry.date = line.substr(dateStart);
    return {};
}

// "taldor best times <count>" with any count.
bool isHeader(const std::string& line, int64_t& count)
{
    std::size_t at = std::char_traits<char>::length(headerWord);
    return line.compare(0, at, headerWord) == 0 && parseDigits(line, at, 0, count) && at == line.size();
}

// The times of damaged text's lines that read well, each put in its place: none when the first line is not
// ours (the file may be anything), and no line cut short at the end.
std::vector<BestTime> readableTimes(const std::string& text)
{
    const std::size_t headerEnd = text.find('\n');
    int64_t count = 0;
    if (headerEnd == std::string::npos || !isHeader(text.substr(0, headerEnd), count)) return {};
    BestTimesTable table;
    for (std::size_t start = headerEnd + 1, end = text.find('\n', start); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        BestTime entry;
        if (parseEntry(text.substr(start, end - start), entry).empty()) table.insert(entry);
    }
    return table.entries();
}

}  // namespace

std::string formatTenths(int64_t tenths)
{
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}

std::optional<std::size_t> BestTimesTable::insert(const BestTime& time)
{
    // After every kept time that is as fast or faster: the earlier of two equal times stays ahead.
    const auto place = std::upper_bound(entries_.begin(), entries_.end(), time.tenths,
                                        [](int64_t tenths, const BestTime& kept) { return tenths < kept.tenths; });
    const auto index = static_cast<std::size_t>(place - entries_.begin());
    if (index >= keptBestTimes) return std::nullopt;
    entries_.insert(place, time);
    if (entries_.size() > keptBestTimes) entries_.resize(keptBestTimes);
    return index;
}

std::optional<BestTime> BestTimesTable::best() const
{
    if (entries_.empty()) return std::nullopt;
    return entries_.front();
}

std::string formatBestTimes(const BestTimesTable& table)
{
    std::string text = headerWord + std::to_string(table.entries().size()) + "\n";
    for (const BestTime& entry : table.entries()) text += formatTenths(entry.tenths) + " " + entry.date + "\n";
    return text;
}

BestTimesParse parseBestTimes(const std::string& text)
{
    BestTimesParse parse;
    const auto damaged = [&parse, &text](std::size_t line, std::string problem) {
        parse.line = line;
        parse.problem = std::move(problem);
        parse.readable = readableTimes(text);
        return parse;
    };
    if (text.empty()) return damaged(0, "it is empty");
    if (text.back() != '\n') return damaged(0, "its last line has no newline (cut short?)");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    int64_t count = 0;
    if (!isHeader(lines.front(), count)) {
        return damaged(1, "the first line is not 'taldor best times <count>'");
    }
    if (count > static_cast<int64_t>(keptBestTimes)) {
        return damaged(1, "it counts " + std::to_string(count) + " times, more than the " +
                              std::to_string(keptBestTimes) + " kept");
    }
    if (static_cast<int64_t>(lines.size()) - 1 != count) {
        return damaged(0, "it counts " + std::to_string(count) + " times but holds " +
                              std::to_string(lines.size() - 1) + " lines of times");
    }
    std::vector<BestTime> entries;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        BestTime entry;
        if (std::string problem = parseEntry(lines[i], entry); !problem.empty()) return damaged(i + 1, problem);
        if (!entries.empty() && entry.tenths < entries.back().tenths) {
            return damaged(i + 1, "the time is faster than the one above it");
        }
        entries.push_back(std::move(entry));
    }
    parse.table.emplace(std::move(entries));
    return parse;
}
