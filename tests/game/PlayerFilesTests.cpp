// What the game keeps for the player, without a GPU: the best-times table and its file (damage kept aside), the
// screenshots' names, folder and PNG encoding, and the child program run for the pictures folder.
#include "BestTimes.h"
#include "BestTimesFile.h"
#include "ChildProcess.h"
#include "OverlayNotices.h"
#include "OverlayText.h"
#include "PlayerFolders.h"
#include "ScreenshotFiles.h"
#include "StopSignalWatch.h"
#include "TemporaryDirectory.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <stb_image.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

BestTimesTable tableOf(const std::vector<int64_t>& tenths)
{
    BestTimesTable table;
    for (std::size_t i = 0; i < tenths.size(); ++i)
        table.insert(BestTime{tenths[i], "2026-01-0" + std::to_string(i + 1)});
    return table;
}

std::vector<int64_t> tenthsOf(const BestTimesTable& table)
{
    std::vector<int64_t> tenths;
    for (const BestTime& entry : table.entries()) tenths.push_back(entry.tenths);
    return tenths;
}

// Every line the console got while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() : previous_(std::cout.rdbuf(text_.rdbuf())) {}
    ~ConsoleCapture() { std::cout.rdbuf(previous_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::vector<std::string> lines() const { return ::lines(text_.str()); }

private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

std::vector<std::string> warningsIn(const std::vector<std::string>& console)
{
    std::vector<std::string> warnings;
    for (const std::string& line : console) {
        if (line.rfind("WARNING: ", 0) == 0) warnings.push_back(line);
    }
    return warnings;
}

// A new time takes its place among the kept ones: fastest first, an equal time after the earlier one, nothing
// beyond the fifth place.
TEST(BestTimesTableTest, ATimeTakesItsPlaceAndOnlyTheFiveFastestStay)
{
    struct Case {
        std::vector<int64_t> kept;
        int64_t added;
        std::optional<std::size_t> place;
        std::vector<int64_t> after;
    };
    const Case cases[] = {
        {{}, 412, 0, {412}},
        {{300}, 412, 1, {300, 412}},
        {{500}, 412, 0, {412, 500}},
        {{300, 400, 500}, 450, 2, {300, 400, 450, 500}},
        {{300, 400, 500, 600, 700}, 100, 0, {100, 300, 400, 500, 600}},
        {{300, 400, 500, 600, 700}, 650, 4, {300, 400, 500, 600, 650}},
        {{300, 400, 500, 600, 700}, 800, std::nullopt, {300, 400, 500, 600, 700}},
        // Ties: the earlier time stays ahead, so equalling the best is no new best, and equalling the fifth of a
        // full table is not kept.
        {{300}, 300, 1, {300, 300}},
        {{300, 400, 500, 600, 700}, 700, std::nullopt, {300, 400, 500, 600, 700}},
        {{300, 300, 300, 300, 300}, 300, std::nullopt, {300, 300, 300, 300, 300}},
    };
    for (const Case& c : cases) {
        BestTimesTable table = tableOf(c.kept);
        EXPECT_EQ(table.insert(BestTime{c.added, "2026-12-17"}), c.place) << "adding " << c.added;
        EXPECT_EQ(tenthsOf(table), c.after) << "adding " << c.added;
        EXPECT_EQ(table.best()->tenths, c.after.front());
    }
}

TEST(BestTimesTableTest, OfEqualTimesTheEarlierDateStaysAhead)
{
    BestTimesTable table;
    table.insert(BestTime{300, "2026-12-01"});
    table.insert(BestTime{200, "2026-12-02"});
    table.insert(BestTime{300, "2026-12-03"});
    ASSERT_EQ(table.entries().size(), 3u);
    EXPECT_EQ(table.entries()[1], (BestTime{300, "2026-12-01"}));
    EXPECT_EQ(table.entries()[2], (BestTime{300, "2026-12-03"}));
    EXPECT_FALSE(BestTimesTable().best());
}

// The table keeps the round's time as the overlay shows it: tenths cut, not rounded, in the overlay's format.
TEST(BestTimesTableTest, TimesAreTheOverlaysTenths)
{
    for (const int64_t ms : {0, 99, 100, 7'450, 59'999, 60'000, 723'050, 36'000'000}) {
        EXPECT_EQ(formatTenths(tenthsOfRound(ms)), formatRoundTime(ms)) << ms;
    }
}

TEST(BestTimesTableTest, TheTextReadsBackToTheSameTable)
{
    const BestTimesTable table = tableOf({74, 412, 7'230, 36'000'000});
    const std::string text = formatBestTimes(table);
    EXPECT_EQ(text, "taldor best times 4\n0:07.4 2026-01-01\n0:41.2 2026-01-02\n12:03.0 2026-01-03\n"
                    "60000:00.0 2026-01-04\n");
    const BestTimesParse parse = parseBestTimes(text);
    ASSERT_TRUE(parse.table) << parse.problem;
    EXPECT_EQ(*parse.table, table);
    EXPECT_EQ(formatBestTimes(BestTimesTable()), "taldor best times 0\n");
    EXPECT_TRUE(parseBestTimes("taldor best times 0\n").table);
}

// Damaged contents, each with the line that gives it away (0: the file as a whole), and the times of its whole
// lines that still read well when its first line is ours.
struct Damage {
    const char* text;
    std::size_t line;
    std::vector<int64_t> readable = {};
};
const Damage damages[] = {
    {"", 0},
    {"taldor best times 1\n0:41.2 2026-12-17", 0},                         // cut short
    {"taldor best times 2\n0:41.2 2026-12-17\n0:50.0 2026-12", 0, {412}},  // cut short in its second time
    {"best times 1\n0:41.2 2026-12-17\n", 1},
    {"taldor best times one\n", 1},
    {"taldor best times 6\n0:01.0 2026-12-17\n0:02.0 2026-12-17\n0:03.0 2026-12-17\n0:04.0 2026-12-17\n"
     "0:05.0 2026-12-17\n0:06.0 2026-12-17\n",
     1,
     {10, 20, 30, 40, 50}},
    {"taldor best times 2\n0:41.2 2026-12-17\n", 0, {412}},
    {"taldor best times 1\n0:41.2 2026-12-17\n0:42.0 2026-12-17\n", 0, {412, 420}},
    {"taldor best times 1\n0:41.2 2026-12-17\n\n", 0, {412}},
    {"taldor best times 1\n41.2 2026-12-17\n", 2},
    {"taldor best times 1\n0:41.2\n", 2},
    {"taldor best times 1\n0:41.2  2026-12-17\n", 2},
    {"taldor best times 1\n0:61.2 2026-12-17\n", 2},
    {"taldor best times 1\n0:41.2 2026-13-17\n", 2},
    {"taldor best times 1\n0:41.2 2026-02-29\n", 2},
    {"taldor best times 1\n0:41.2 2026-12-17 extra\n", 2},
    {"taldor best times 1\n0:41.2 2026-12-17\r\n", 2},
    {"taldor best times 1\n-0:41.2 2026-12-17\n", 2},
    {"taldor best times 2\n0:41.2 2026-12-17\n0:40.0 2026-12-17\n", 3, {400, 412}},
    // One damaged line among five: the other four stay.
    {"taldor best times 5\n0:10.0 2026-12-01\n0:20.0 2026-12-02\n0:30.0 2026-13-03\n0:40.0 2026-12-04\n"
     "0:50.0 2026-12-05\n",
     4,
     {100, 200, 400, 500}},
    {"\x89PNG\r\n\x1a\n", 1},
};

TEST(BestTimesTableTest, DamagedTextIsToldWithItsLine)
{
    for (const Damage& damage : damages) {
        const BestTimesParse parse = parseBestTimes(damage.text);
        EXPECT_FALSE(parse.table) << damage.text;
        EXPECT_FALSE(parse.problem.empty()) << damage.text;
        EXPECT_EQ(parse.line, damage.line) << damage.text << ": " << parse.problem;
        EXPECT_EQ(tenthsOf(BestTimesTable(parse.readable)), damage.readable) << damage.text;
    }
    // A leap year's 29 February is a date.
    EXPECT_TRUE(parseBestTimes("taldor best times 1\n0:41.2 2028-02-29\n").table);
}

class BestTimesFileTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_;
    const fs::path folder = temporary_.path() / "data" / "taldor";
    const fs::path file = folder / bestTimesFileName;

    std::vector<fs::path> filesInFolder() const
    {
        std::vector<fs::path> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs game(i) in each of count forked processes, all let go at the same moment (when a pipe closes), as games
    // started together; each child ends with the status game returns, and each must end with 0.
    static void playTogether(int count, const std::function<int(int game)>& game)
    {
        int start[2] = {-1, -1};
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(start[1]);
                char byte = 0;
                while (::read(start[0], &byte, 1) < 0 && errno == EINTR) {
                }
                std::_Exit(game(i));
            }
            children.push_back(child);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
};

// A new folder and a new file; the next game reads the table back, adds to it, and nothing but the file is left.
TEST_F(BestTimesFileTest, ClearedRoundsAreWrittenAndReadBack)
{
    {
        ConsoleCapture console;
        BestTimesKeeper keeper(file);
        const ClearedRound first = keeper.addClearedRound(41'290, "2026-12-17");
        EXPECT_EQ(first.place, 0u);
        EXPECT_EQ(first.bestTenths, 412);
        EXPECT_TRUE(console.lines().empty());
    }
    EXPECT_EQ(readText(file), "taldor best times 1\n0:41.2 2026-12-17\n");
    BestTimesKeeper again(file);
    EXPECT_EQ(tenthsOf(again.table()), std::vector<int64_t>{412});
    const ClearedRound slower = again.addClearedRound(50'000, "2026-12-18");
    EXPECT_EQ(slower.place, 1u);
    EXPECT_EQ(slower.bestTenths, 412);
    EXPECT_EQ(readText(file), "taldor best times 2\n0:41.2 2026-12-17\n0:50.0 2026-12-18\n");
    EXPECT_EQ(filesInFolder(), std::vector<fs::path>{bestTimesFileName}) << "no temporary file is left";
}

// Equal times go through the file as they stand in the table: both kept, the earlier ahead, read back the same
// by the next game and with no warning, whichever place the tie is in.
TEST_F(BestTimesFileTest, EqualTimesAreWrittenAndReadBackAsTheyStand)
{
    struct Tie {
        const char* name;
        std::vector<int64_t> roundsMs;  // cleared in this order, one a day
    };
    const std::vector<Tie> ties = {
        {"two equal times alone", {41'200, 41'290}},
        {"a tie for the best", {30'000, 50'000, 30'050}},
        {"a tie for the fifth place of five", {10'000, 20'000, 30'000, 40'000, 50'000, 50'020}},
        {"five equal times", {41'200, 41'210, 41'220, 41'230, 41'240, 41'250}},
    };
    for (const Tie& tie : ties) {
        SCOPED_TRACE(tie.name);
        fs::remove_all(folder);
        BestTimesTable written;
        {
            ConsoleCapture console;
            BestTimesKeeper keeper(file);
            for (std::size_t day = 0; day < tie.roundsMs.size(); ++day) {
                const std::string date = "2026-12-" + std::to_string(10 + day);
                keeper.addClearedRound(tie.roundsMs[day], date);
                written.insert(BestTime{tenthsOfRound(tie.roundsMs[day]), date});
            }
            EXPECT_EQ(keeper.table(), written);
            EXPECT_TRUE(console.lines().empty());
        }
        EXPECT_EQ(readText(file), formatBestTimes(written));
        ConsoleCapture console;
        const BestTimesKeeper again(file);
        EXPECT_EQ(again.table(), written) << "read back the same";
        EXPECT_TRUE(console.lines().empty()) << "a tie is no damage";
        EXPECT_EQ(filesInFolder(), std::vector<fs::path>{bestTimesFileName}) << "nothing was kept aside";
    }
}

// Two games one after the other or side by side: what the other wrote since the start still counts.
TEST_F(BestTimesFileTest, WhatAnotherGameWroteMeanwhileCounts)
{
    BestTimesKeeper one(file);
    BestTimesKeeper other(file);
    other.addClearedRound(30'000, "2026-12-17");
    const ClearedRound cleared = one.addClearedRound(40'000, "2026-12-17");
    EXPECT_EQ(cleared.place, 1u);
    EXPECT_EQ(cleared.bestTenths, 300);
    EXPECT_EQ(readText(file), "taldor best times 2\n0:30.0 2026-12-17\n0:40.0 2026-12-17\n");
}

// Five games clearing a round at the same moment, each having read the table before: each reloads, merges and
// renames under the lock, so all five times are in the table. Without the lock one game's rename would replace a
// table another wrote in between, and its round would be lost. Repeated, since a lost round needs the games to
// meet at the table.
TEST_F(BestTimesFileTest, GamesClearingRoundsTogetherAllCount)
{
    constexpr int games = 5;
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Each game has read the table before they all clear their rounds together.
        std::vector<std::optional<BestTimesKeeper>> keepers(games);
        {
            ConsoleCapture quiet;
            for (std::optional<BestTimesKeeper>& keeper : keepers) keeper.emplace(file);
        }
        playTogether(games, [&](int game) {
            ConsoleCapture quiet;
            return keepers[game]->addClearedRound(10'000 + game * 1'000, "2026-12-18").place ? 0 : 3;
        });
        EXPECT_EQ(readText(file), "taldor best times 5\n0:10.0 2026-12-18\n0:11.0 2026-12-18\n0:12.0 2026-12-18\n"
                                  "0:13.0 2026-12-18\n0:14.0 2026-12-18\n");
        EXPECT_EQ(filesInFolder(), std::vector<fs::path>{bestTimesFileName});
    }
}

// Five games starting at the same moment on a damaged table: one keeps it aside and begins the new table with
// the times that read well, the others read that table. Without the lock, and with the name left empty between
// the keeping aside and the new table, a game would begin with no times at all, or put the first one's new table
// aside as damaged.
TEST_F(BestTimesFileTest, GamesStartingTogetherOnADamagedFileKeepItAsideOnce)
{
    constexpr int games = 5;
    const std::string damaged = "taldor best times 2\n0:20.0 2026-12-17\n0:2x.0 2026-12-17\n";
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE(attempt);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(file, std::ios::binary) << damaged;
        playTogether(games, [&](int) {
            ConsoleCapture quiet;
            const BestTimesKeeper keeper(file);
            return tenthsOf(keeper.table()) == std::vector<int64_t>{200} ? 0 : 3;
        });
        EXPECT_EQ(readText(file), "taldor best times 1\n0:20.0 2026-12-17\n");
        EXPECT_EQ(readText(file.string() + ".damaged"), damaged);
        EXPECT_EQ(filesInFolder(),
                  (std::vector<fs::path>{bestTimesFileName, std::string(bestTimesFileName) + ".damaged"}));
    }
}

// A stop signal while another game holds the table's lock: the wait ends at once and the round is written without
// the lock, well before the watchdog would end the run for not ending in time (and the round with it).
TEST_F(BestTimesFileTest, AStopSignalEndsTheWaitForTheLockAndTheRoundCounts)
{
    fs::create_directories(folder);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ConsoleCapture quiet;
        stop_signal_watch::watch();
        const int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // another game's hold
        if (other < 0 || ::flock(other, LOCK_EX | LOCK_NB) != 0) std::_Exit(4);
        BestTimesKeeper keeper(file);
        ::kill(::getpid(), SIGTERM);
        while (stop_signal_watch::noted() == 0) stop_signal_watch::waitFor(-1, 0, 10);
        const ClearedRound cleared = keeper.addClearedRound(30'000, "2026-12-18");
        std::_Exit(cleared.place ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": the lock was waited for";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readText(file), "taldor best times 1\n0:30.0 2026-12-18\n");
}

// A round that does not make the five leaves the file as it was.
TEST_F(BestTimesFileTest, ARoundOutsideTheFiveWritesNothing)
{
    fs::create_directories(folder);
    const std::string full = formatBestTimes(tableOf({100, 200, 300, 400, 500}));
    std::ofstream(file) << full;
    const fs::file_time_type written = fs::last_write_time(file);
    BestTimesKeeper keeper(file);
    const ClearedRound cleared = keeper.addClearedRound(90'000, "2026-12-17");
    EXPECT_FALSE(cleared.place);
    EXPECT_EQ(cleared.bestTenths, 100);
    EXPECT_EQ(readText(file), full);
    EXPECT_EQ(fs::last_write_time(file), written);
}

// Each damaged file gets one warning naming it, is kept aside under a name of its own (never over an earlier
// one), and a new table begins with the times of its lines that read well, written at once: the next cleared
// round takes its place among them.
TEST_F(BestTimesFileTest, ADamagedFileIsToldKeptAsideAndANewTableBegins)
{
    fs::create_directories(folder);
    std::vector<fs::path> aside;
    for (const Damage& damage : damages) {
        std::ofstream(file, std::ios::binary) << damage.text;
        ConsoleCapture console;
        BestTimesKeeper keeper(file);
        const std::vector<std::string> warnings = warningsIn(console.lines());
        ASSERT_EQ(warnings.size(), 1u) << damage.text;
        EXPECT_EQ(console.lines().size(), 1u) << damage.text;
        const fs::path keptAs =
            file.string() + ".damaged" + (aside.empty() ? std::string() : "-" + std::to_string(aside.size() + 1));
        EXPECT_NE(warnings[0].find("'" + file.string() + "' is damaged"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("kept as '" + keptAs.string() + "', a new table begins"), std::string::npos)
            << warnings[0];
        EXPECT_EQ(readText(keptAs), damage.text) << "kept as it was";
        aside.push_back(keptAs);
        const BestTimesTable readable(parseBestTimes(damage.text).readable);
        EXPECT_EQ(tenthsOf(keeper.table()), damage.readable);
        if (damage.readable.empty()) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(readText(file), formatBestTimes(readable)) << "the times that read well are written at once";
            const std::string with =
                damage.readable.size() == 1
                    ? " with the time that reads well"
                    : " with the " + std::to_string(damage.readable.size()) + " times that read well";
            EXPECT_NE(warnings[0].find("a new table begins" + with), std::string::npos) << warnings[0];
        }
        const ClearedRound cleared = keeper.addClearedRound(41'200, "2026-12-17");
        BestTimesTable expected = readable;
        EXPECT_EQ(cleared.place, expected.insert(BestTime{412, "2026-12-17"}));
        EXPECT_EQ(readText(file), formatBestTimes(expected));
        EXPECT_EQ(warningsIn(console.lines()).size(), 1u) << "the new table is read back without a warning";
    }
    // Every damaged file is still there, each as it was.
    for (std::size_t i = 0; i < aside.size(); ++i) EXPECT_EQ(readText(aside[i]), damages[i].text);
}

// A file larger than any table is damaged too, without being read whole.
TEST_F(BestTimesFileTest, AnOversizedFileIsDamaged)
{
    fs::create_directories(folder);
    std::ofstream(file) << "taldor best times 1\n" << std::string(maximumBestTimesBytes, '0') << " 2026-12-17\n";
    ConsoleCapture console;
    const BestTimesLoad load = loadBestTimes(file);
    EXPECT_TRUE(load.usable);
    ASSERT_EQ(warningsIn(console.lines()).size(), 1u);
    EXPECT_NE(console.lines()[0].find("larger than 4096 bytes"), std::string::npos) << console.lines()[0];
    EXPECT_TRUE(fs::exists(file.string() + ".damaged"));
}

// What is under the name but cannot be a table of ours (a folder, a FIFO: read without waiting) is left alone:
// one warning, and the run keeps no best times.
TEST_F(BestTimesFileTest, AFolderOrAPipeUnderTheNameIsLeftAlone)
{
    fs::create_directories(folder);
    for (const bool pipe : {false, true}) {
        fs::remove_all(file);
        if (pipe) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            fs::create_directories(file);
        }
        ConsoleCapture console;
        BestTimesKeeper keeper(file);
        keeper.addClearedRound(41'200, "2026-12-17");
        const std::vector<std::string> warnings = warningsIn(console.lines());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("no best times are kept this run"), std::string::npos) << warnings[0];
        EXPECT_EQ(pipe ? fs::is_fifo(file) : fs::is_directory(file), true);
        EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
    }
}

// A folder that cannot be made: one warning naming the file; the round still counts for this run's overlay.
TEST_F(BestTimesFileTest, ATableThatCannotBeWrittenIsToldOnce)
{
    temporary_.writeFile("data");  // a file where the data folder would be
    ConsoleCapture console;
    BestTimesKeeper keeper(file);
    const ClearedRound cleared = keeper.addClearedRound(41'200, "2026-12-17");
    EXPECT_EQ(cleared.place, 0u);
    const std::vector<std::string> warnings = warningsIn(console.lines());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Couldn't save the best times to '" + file.string() + "'"), std::string::npos)
        << warnings[0];
}

TEST(KeepAsideTest, NeverOverwritesAnEarlierDamagedFile)
{
    const test_support::TemporaryDirectory temporary;
    const fs::path file = temporary.writeFile("best-times.txt", "third\n");
    temporary.writeFile("best-times.txt.damaged", "first\n");
    temporary.writeFile("best-times.txt.damaged-2", "second\n");
    EXPECT_EQ(keepAside(file), file.string() + ".damaged-3");
    EXPECT_EQ(readText(file.string() + ".damaged"), "first\n");
    EXPECT_EQ(readText(file.string() + ".damaged-2"), "second\n");
    EXPECT_EQ(readText(file.string() + ".damaged-3"), "third\n");
    EXPECT_FALSE(fs::exists(file));
}

TEST(PlayerFoldersTest, TheDataFolderFollowsTheDesktopsRules)
{
    EXPECT_EQ(playerDataDirectory("/x/data", "/home/a"), "/x/data/taldor");
    EXPECT_EQ(playerDataDirectory("", "/home/a"), "/home/a/.local/share/taldor");
    EXPECT_EQ(playerDataDirectory("relative/data", "/home/a"), "/home/a/.local/share/taldor");
    EXPECT_EQ(playerDataDirectory("", "home/a"), "");
    EXPECT_EQ(playerDataDirectory("", ""), "");
}

// The pictures folder, for a table of desktops: what xdg-user-dir answered, whether ~/Pictures is there.
TEST(PlayerFoldersTest, ThePicturesFolderIsTheDesktopsOrPicturesOrTheDataFolder)
{
    const test_support::TemporaryDirectory temporary;
    const fs::path home = temporary.makeDirectory("home");
    const fs::path shots = temporary.makeDirectory("shots");
    const fs::path data = home / ".local/share/taldor";
    struct Case {
        std::optional<std::string> answer;
        bool picturesThere;
        fs::path chosen;
    };
    const Case cases[] = {
        {shots.string(), false, shots},
        {shots.string(), true, shots},
        {shots.string() + "/", true, shots.string() + "/"},
        // xdg-user-dir names the home folder when the desktop has no pictures folder.
        {home.string(), true, home / "Pictures"},
        {home.string() + "/.", false, data},
        {(temporary.path() / "missing").string(), true, home / "Pictures"},
        {"shots", true, home / "Pictures"},
        {"", false, data},
        {std::nullopt, true, home / "Pictures"},
        {std::nullopt, false, data},
    };
    for (const Case& c : cases) {
        fs::remove_all(home / "Pictures");
        if (c.picturesThere) fs::create_directories(home / "Pictures");
        EXPECT_EQ(choosePicturesDirectory(PicturesChoice{c.answer, home.string(), data}), c.chosen)
            << c.answer.value_or("(no answer)") << (c.picturesThere ? ", ~/Pictures there" : "");
    }
    // A file named Pictures is no folder.
    fs::remove_all(home / "Pictures");
    temporary.writeFile("home/Pictures");
    EXPECT_EQ(choosePicturesDirectory(PicturesChoice{std::nullopt, home.string(), data}), data);
}

TEST(ScreenshotNameTest, IsTheLocalDateAndTime)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 17;
    local.tm_hour = 22;
    local.tm_min = 41;
    local.tm_sec = 5;
    EXPECT_EQ(screenshotStem(local), "taldor-2026-12-17-22-41-05");
}

// A taken name is never written over: the next free number is added, whoever took the name.
TEST(ScreenshotNameTest, TakenNamesGetTheNextNumber)
{
    const test_support::TemporaryDirectory temporary;
    const fs::path folder = temporary.path();
    struct Case {
        std::vector<std::string> taken;
        std::string chosen;
    };
    const Case cases[] = {
        {{}, "shot.png"},
        {{"shot.png"}, "shot-2.png"},
        {{"shot.png", "shot-2.png"}, "shot-3.png"},
        {{"shot.png", "shot-3.png"}, "shot-2.png"},
        {{"shot.ppm", "other.png"}, "shot.png"},
    };
    for (const Case& c : cases) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        for (const std::string& name : c.taken) temporary.writeFile(name, "taken " + name);
        const NewFile file = createNewFile(folder, "shot", "png");
        ASSERT_GE(file.fd, 0) << file.problem;
        ::close(file.fd);
        EXPECT_EQ(file.path, folder / c.chosen);
        for (const std::string& name : c.taken) EXPECT_EQ(readText(folder / name), "taken " + name);
    }
    // A taken name that is a dangling link is taken as well: O_EXCL never follows it.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    fs::create_symlink(folder / "elsewhere.png", folder / "shot.png");
    const NewFile file = createNewFile(folder, "shot", "png");
    ::close(file.fd);
    EXPECT_EQ(file.path, folder / "shot-2.png");
    EXPECT_FALSE(fs::exists(folder / "elsewhere.png"));
    const NewFile missing = createNewFile(folder / "missing", "shot", "png");
    EXPECT_LT(missing.fd, 0);
    EXPECT_EQ(missing.problem, "No such file or directory");
}

// A frame of 3 x 2 pixels in rows padded to 16 bytes, as B, G, R, A and as R, G, B, A: the PNG holds the same
// colours in R, G, B order.
TEST(ScreenshotPngTest, HoldsTheFramesColoursAtItsSize)
{
    for (const bool blueFirst : {false, true}) {
        FramePixels frame;
        frame.width = 3;
        frame.height = 2;
        frame.rowPitch = 16;
        frame.blueFirst = blueFirst;
        frame.bytes.assign(32, 0xee);
        std::vector<uint8_t> rgb;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const uint8_t r = static_cast<uint8_t>(10 + x * 50 + y);
                const uint8_t g = static_cast<uint8_t>(20 + x * 40 + y);
                const uint8_t b = static_cast<uint8_t>(30 + x * 30 + y);
                uint8_t* pixel = frame.bytes.data() + y * 16 + x * 4;
                pixel[0] = blueFirst ? b : r;
                pixel[1] = g;
                pixel[2] = blueFirst ? r : b;
                pixel[3] = 255;
                rgb.insert(rgb.end(), {r, g, b});
            }
        }
        const std::vector<uint8_t> png = encodePng(frame);
        ASSERT_FALSE(png.empty());
        int width = 0;
        int height = 0;
        int channels = 0;
        const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> decoded(
            stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 3),
            stbi_image_free);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(channels, 3);
        EXPECT_EQ(std::vector<uint8_t>(decoded.get(), decoded.get() + rgb.size()), rgb);
    }
    FramePixels tooShort;
    tooShort.width = 3;
    tooShort.height = 2;
    tooShort.rowPitch = 12;
    tooShort.bytes.assign(20, 0);
    EXPECT_TRUE(encodePng(tooShort).empty());
}

// Under memory pressure the encoder reports a frame it cannot encode, and never ends the program: a child with
// its address space held to what it uses plus a margin encodes a frame of 1024 x 1024, for margins from none to
// more than the encoding needs. Each child ends by itself, with no picture or a whole one; at the largest margin
// it is whole.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALDOR_TESTS_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALDOR_TESTS_UNDER_ADDRESS_SANITIZER 1
#endif

TEST(ScreenshotPngTest, WithoutMemoryTheFrameIsNotEncodedAndNothingEnds)
{
#ifdef TALDOR_TESTS_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer maps terabytes of shadow memory: no address-space limit can hold it";
#endif
    FramePixels frame;
    frame.width = 1024;
    frame.height = 1024;
    frame.rowPitch = 4096;
    frame.bytes.resize(std::size_t{4096} * 1024);
    for (std::size_t i = 0; i < frame.bytes.size(); ++i) frame.bytes[i] = static_cast<uint8_t>(i * 7 % 251);
    int encoded = 0;
    for (std::size_t margin = 0; margin <= std::size_t{24} << 20; margin += std::size_t{1} << 19) {
        SCOPED_TRACE(margin);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + margin;
            const rlimit held{limit, limit};
            if (::setrlimit(RLIMIT_AS, &held) != 0) std::_Exit(4);
            const std::vector<uint8_t> png = encodePng(frame);
            if (png.empty()) std::_Exit(2);
            std::_Exit(png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G' ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the encoder ended the program: signal " << WTERMSIG(status);
        ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
        encoded += WEXITSTATUS(status) == 0 ? 1 : 0;
        if (margin == std::size_t{24} << 20) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "enough memory encodes the frame";
        }
    }
    EXPECT_LT(encoded, 49) << "no margin was too small to encode: the test held back no memory";
}

// Two screenshots in the same second, written on the saver's thread: two files, the second numbered, each a PNG
// of the frame's size; a folder that cannot be made is a failure of its own.
TEST(ScreenshotSaverTest, WritesEachFrameUnderANewName)
{
    const test_support::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "made" / "here";
    FramePixels frame;
    frame.width = 40;
    frame.height = 30;
    frame.rowPitch = 160;
    frame.bytes.assign(160 * 30, 0x80);
    const auto taken = std::chrono::system_clock::now();
    std::vector<ScreenshotResult> results;
    {
        ScreenshotSaver saver([&folder] { return folder; });
        saver.save(frame, taken);
        saver.save(frame, taken);
        saver.waitUntilDone();
        results = saver.takeResults();
        EXPECT_TRUE(saver.takeResults().empty());
    }
    ASSERT_EQ(results.size(), 2u);
    const std::time_t time = std::chrono::system_clock::to_time_t(taken);
    std::tm local{};
    localtime_r(&time, &local);
    const std::string stem = screenshotStem(local);
    EXPECT_EQ(results[0].path, folder / (stem + ".png"));
    EXPECT_EQ(results[1].path, folder / (stem + "-2.png"));
    for (const ScreenshotResult& result : results) {
        EXPECT_EQ(result.failure, "");
        int width = 0;
        int height = 0;
        int channels = 0;
        EXPECT_EQ(stbi_info(result.path.c_str(), &width, &height, &channels), 1) << result.path;
        EXPECT_EQ(width, 40);
        EXPECT_EQ(height, 30);
    }

    temporary.writeFile("file");
    ScreenshotSaver blocked([&temporary] { return temporary.path() / "file" / "below"; });
    blocked.save(frame, taken);
    blocked.waitUntilDone();
    const std::vector<ScreenshotResult> failed = blocked.takeResults();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0].path.empty());
    EXPECT_NE(failed[0].failure.find("cannot be made"), std::string::npos) << failed[0].failure;
}

// The child starts with nothing blocked and every signal at its default, although this process blocks its stop
// signals and ignores SIGPIPE as the game does; its output comes through the pipe.
TEST(RunProgramTest, TheChildHasNoBlockedOrIgnoredSignals)
{
    sigset_t stop;
    sigemptyset(&stop);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, signal);
    sigset_t previousMask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &previousMask), 0);
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);

    const ProgramRun run = runProgram({"grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"}, std::chrono::seconds(30));

    std::signal(SIGPIPE, previousPipe);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ASSERT_TRUE(run.started) << run.startProblem;
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0);
    // glibc keeps its two internal signals (32 and 33, which no program sees) ignored in every child it spawns.
    const std::string glibcInternal = "0000000180000000";
    EXPECT_TRUE(run.output == "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n" ||
                run.output == "SigBlk:\t0000000000000000\nSigIgn:\t" + glibcInternal + "\n")
        << run.output;
}

// A program that never ends, or that closes its output and goes on, is killed at the deadline and reaped; one
// that is not there is told; one that fails gives its status.
TEST(RunProgramTest, ItsWaitIsBounded)
{
    const ProgramRun endless =
        runProgram({"sh", "-c", "echo started; exec sleep 3600"}, std::chrono::milliseconds(200));
    EXPECT_TRUE(endless.started);
    EXPECT_FALSE(endless.finished);
    EXPECT_EQ(endless.output, "started\n");
    const ProgramRun closed =
        runProgram({"sh", "-c", "exec > /dev/null; exec sleep 3600"}, std::chrono::milliseconds(200));
    EXPECT_TRUE(closed.started);
    EXPECT_FALSE(closed.finished);
    const ProgramRun missing = runProgram({"taldor-no-such-program"}, std::chrono::seconds(30));
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.startProblem, "No such file or directory");
    const ProgramRun failing = runProgram({"sh", "-c", "exit 3"}, std::chrono::seconds(30));
    EXPECT_TRUE(failing.finished);
    EXPECT_EQ(failing.exitStatus, 3);
    // No child is left behind: every one was reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// The overlay's notices: the cleared round's time, the best, and "New best!" or its place among the five.
TEST(OverlayNoticesTest, SayTheRoundsTimeTheBestAndWhereAScreenshotWent)
{
    OverlayNotices notices;
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(noticeLines(notices).empty());
    notices.clearedMs = 41'290;
    notices.bestMs = 41'200;
    notices.place = 0;
    EXPECT_EQ(noticeLines(notices), (std::vector<std::string>{"Cleared in 0:41.2", "Best: 0:41.2", "New best!"}));
    EXPECT_TRUE(isNewBestLine(notices, 2));
    EXPECT_FALSE(isNewBestLine(notices, 1));
    notices.bestMs = 39'000;
    notices.place = 2;
    notices.screenshot = "Screenshot saved: /home/a/Pictures/taldor-2026-12-17-22-41-05.png";
    EXPECT_EQ(noticeLines(notices),
              (std::vector<std::string>{"Cleared in 0:41.2", "Best: 0:39.0", "Number 3 of the best five",
                                        "Screenshot saved: /home/a/Pictures/taldor-2026-12-17-22-41-05.png"}));
    EXPECT_FALSE(isNewBestLine(notices, 2));
    notices.place.reset();
    EXPECT_EQ(noticeLines(notices)[2], notices.screenshot);
    notices.clearedMs.reset();
    EXPECT_FALSE(notices.empty());
    EXPECT_EQ(noticeLines(notices), std::vector<std::string>{notices.screenshot});
}

}  // namespace
