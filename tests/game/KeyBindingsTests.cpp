// The one table of the game's inputs: the README's tables under "Playing" (the player's keys, the developer's) say
// what it says, every key is bound once and dispatches its action, and the overlay's key line names the player's
// rows and only those.
#include "Input.h"
#include "KeyBindings.h"
#include "OverlayText.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Row = std::pair<std::string, std::string>;  // Input, Effect

// The rows of the table under "### <heading>" within "## Playing" in README.md, header and rule left out.
std::vector<Row> readmeInputRows(const std::string& heading)
{
    const std::vector<std::string> readme = lines(readText(testPath("TALDOR_SOURCE_DIR") + "/README.md"));
    std::vector<Row> rows;
    // The three flags narrow the reading step by step, from the section to the heading within it
    // to the table. Each one, once set, also marks where to stop, so only the first table under
    // the heading is read.
    bool inSection = false;
    bool inSubsection = false;
    bool inTable = false;
    int tableLine = 0;
    // The first group is lazy and ends at the first " | ", the second is greedy and runs to the
    // closing bar: "| Esc | quit |" gives "Esc" and "quit".
    const std::regex row(R"(^\| (.+?) \| (.+) \|$)");
    for (const std::string& line : readme) {
        // A "### " line does not match this test, because its third character is a hash and not a
        // space, so the two heading levels can be told apart in this order.
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = line == "## Playing";
            continue;
        }
        if (!inSection) continue;
        if (line.rfind("### ", 0) == 0) {
            if (inSubsection) break;
            inSubsection = line == "### " + heading;
            continue;
        }
        if (!inSubsection) continue;
        // Prose between the heading and the table is skipped; once the table has begun, the first
        // line without a leading bar ends it.
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        if (++tableLine <= 2) continue;  // the header and its rule
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            rows.emplace_back(match[1], match[2]);
        } else {
            // Records the failure and reads on. The fatal macros return without a value, so they
            // cannot be used in a function that returns the rows.
            ADD_FAILURE() << "a row that is not two cells: " << line;
        }
    }
    return rows;
}

// The index -1 makes the iterator give the pieces between the matches instead of the matches, so
// "P, O and K" split at ", | and " gives P, O and K.
std::vector<std::string> split(const std::string& text, const std::regex& separator)
{
    std::vector<std::string> parts;
    for (std::sregex_token_iterator it(text.begin(), text.end(), separator, -1), end; it != end; ++it) {
        parts.push_back(*it);
    }
    return parts;
}

// Lets the pause test leave out the movement rows, which reach a paused game but are not named in
// the pause row's text.
bool isMovement(InputAction action)
{
    switch (action) {
    case InputAction::walkForward:
    case InputAction::walkLeft:
    case InputAction::walkBack:
    case InputAction::walkRight:
    case InputAction::up:
    case InputAction::down: return true;
    default: return false;
    }
}

// The README's two tables of inputs are the table's rows, the player's and the developer's apart, in its order.
TEST(KeyBindings, TheReadmeTablesOfInputsAreTheTable)
{
    for (const auto& [heading, audience] :
         {std::pair{"Keys and mouse", Audience::player}, std::pair{"The developer's keys", Audience::developer}}) {
        SCOPED_TRACE(heading);
        std::vector<Row> table;
        for (const InputBindingRow& row : inputBindings()) {
            if (row.audience == audience) table.emplace_back(row.input, row.effect);
        }
        // The limit is counted in bytes, so a character outside ASCII takes more than one of the
        // 100.
        for (const auto& [input, effect] : table) EXPECT_LE(effect.size(), 100u) << input << ": one short line";
        const std::vector<Row> readme = readmeInputRows(heading);
        ASSERT_FALSE(readme.empty()) << "no table under '### " << heading << "' of '## Playing' in README.md";
        // Runs to the longer of the two lists and puts "(no row)" in the gaps, so a missing or
        // extra row is reported as a mismatch instead of being passed over or read out of range.
        for (std::size_t i = 0; i < std::max(readme.size(), table.size()); ++i) {
            const Row none{"(no row)", ""};
            const Row& inReadme = i < readme.size() ? readme[i] : none;
            const Row& inTable = i < table.size() ? table[i] : none;
            EXPECT_EQ(inReadme.first, inTable.first) << "row " << i + 1;
            EXPECT_EQ(inReadme.second, inTable.second) << "row " << i + 1 << " (" << inTable.first << ")";
        }
    }
}

TEST(KeyBindings, EveryKeyIsBoundOnceAndDispatchesItsAction)
{
    // A key is told apart by its code together with its modifiers, so Enter with Alt would not
    // clash with a binding of Enter alone.
    std::set<std::pair<int, int>> keys;
    for (const InputBindingRow& row : inputBindings()) {
        SCOPED_TRACE(std::string(row.input));
        EXPECT_FALSE(row.chords.empty());
        EXPECT_FALSE(row.hudKeys.empty());
        EXPECT_FALSE(row.hudLabel.empty());
        for (const InputChord& chord : row.chords) {
            // Mouse chords are left out because keyAction and keyBindingRow look up keys, and a
            // button's code could equal a key's.
            if (chord.device != InputDevice::key) continue;
            EXPECT_TRUE(keys.insert({chord.code, chord.mods}).second) << "key " << chord.code << " bound twice";
            EXPECT_EQ(keyAction(chord.code, chord.mods), chord.action);
            // Compares addresses, so the lookup must return the table's own row and
            // inputBindings() must give the same storage on each call, not a copy.
            EXPECT_EQ(keyBindingRow(chord.code, chord.mods), &row);
            // An extra modifier must not stop a binding from acting: the chord's own modifiers
            // have to be held, but others may be too.
            EXPECT_EQ(keyAction(chord.code, chord.mods | GLFW_MOD_SHIFT), chord.action) << "shift held as well";
            EXPECT_NE(keyFor(chord.action), -1);
        }
    }
    EXPECT_EQ(keyAction(GLFW_KEY_ENTER, 0), std::nullopt) << "Enter alone is no fullscreen key";
    EXPECT_EQ(keyAction(GLFW_KEY_Q, 0), std::nullopt);
    EXPECT_EQ(keyFor(InputAction::reloadShaders), GLFW_KEY_F5);
    EXPECT_EQ(keyFor(InputAction::look), -1) << "a mouse button, not a key";
}

// The pause row names the keys that act while paused; they are the table's.
TEST(KeyBindings, ThePauseRowNamesTheKeysThatReachAPausedGame)
{
    // named is what the pause row's text tells the player, and reaching is what the rows' flags
    // allow; the test gathers both and compares them at the end.
    std::set<std::string> named;
    std::set<std::string> reaching;
    for (const InputBindingRow& row : inputBindings()) {
        const std::string effect(row.effect);
        std::smatch match;
        if (row.hudLabel == "pause") {
            // Takes the words between "only " and " act" in the effect text, so rewording that
            // sentence breaks this test even if the keys stay the same.
            ASSERT_TRUE(std::regex_search(effect, match, std::regex("only (.+?) act"))) << effect;
            for (const std::string& key : split(match[1], std::regex(", | and "))) named.insert(key);
        }
        // The row's first chord stands for the whole row, both for its device and for whether it
        // is movement, so each row needs at least one chord.
        if (!row.reachesPausedGame || row.chords.front().device != InputDevice::key ||
            isMovement(row.chords.front().action)) {
            continue;
        }
        // The input cell is split at its commas, so the pause text has to spell each key just as
        // the input cell does.
        for (const std::string& key : split(std::string(row.input), std::regex(", "))) reaching.insert(key);
        for (const InputChord& chord : row.chords) {
            EXPECT_TRUE(reachesPausedGame(chord.code, GLFW_RELEASE, chord.mods)) << row.input;
        }
    }
    EXPECT_EQ(named, reaching);
    EXPECT_FALSE(reachesPausedGame(GLFW_KEY_R, GLFW_RELEASE, 0));
    EXPECT_FALSE(reachesPausedGame(GLFW_KEY_Q, GLFW_RELEASE, 0));
}

// The overlay's key line names every row for the player, and no developer's key.
TEST(KeyBindings, TheOverlaysKeyLineIsThePlayersRowsOfTheTable)
{
    const std::vector<std::string> shown = playerKeyLines();
    std::string text;
    for (const std::string& line : shown) {
        EXPECT_LE(line.size(), 80u) << line;
        // The spaces added around each line give its first and last entries the same three-space
        // borders as those in the middle, so one search pattern finds an entry wherever it stands.
        text += "   " + line + "   ";
    }
    for (const InputBindingRow& row : inputBindings()) {
        const std::string entry = "   " + std::string(row.hudKeys) + " " + std::string(row.hudLabel) + "   ";
        // Works both ways: a player's row must be found and a developer's row must not.
        EXPECT_EQ(text.find(entry) != std::string::npos, row.audience == Audience::player) << entry;
    }
    for (const char* key : {"K sound", "F11/Alt+Enter fullscreen", "W A S D walk", "Esc quit"}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    // The spaces around each name keep a short key from matching inside a longer one, such as F1
    // within F11.
    for (const char* key : {" F1 ", " F2 ", " F5 ", " N T ", " B M "})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
}

}  // namespace
