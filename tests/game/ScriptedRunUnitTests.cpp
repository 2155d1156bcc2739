// Scripted and measured runs without a window: input script lines, option values, statistics, state report.
#include "Benchmark.h"
#include "FrameStatistics.h"
#include "FrameTimer.h"
#include "InputRecorder.h"
#include "InputScript.h"
#include "Log.h"
#include "RunOptions.h"
#include "ScriptFeeder.h"
#include "StateReport.h"
#include "TemporaryDirectory.h"
#include "TextFiles.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Takes what the game writes to the console while it lives.
class CapturedConsole {
public:
    // rdbuf(new) installs the new buffer and returns the one in use before, so this one call both
    // redirects std::cout and remembers what the destructor must put back.
    CapturedConsole() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    // std::cout must get its old buffer back before buffer_ is destroyed, or the next write to it
    // would go through a dangling pointer. The destructor body runs before the members are
    // destroyed, which gives that order. Nested captures work for the same reason, as long as the
    // inner one ends first.
    ~CapturedConsole() { std::cout.rdbuf(previous_); }
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;
    // Returns a copy of what has been written so far, so it may be called while the capture still
    // runs and more output may follow.
    std::string text() const { return buffer_.str(); }

private:
    // Declared ahead of previous_, because members are initialised in declaration order and the
    // initialiser of previous_ already hands this stream's buffer to std::cout.
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

// Runs a literal script through the same stream parser the recording tests use on files, so line
// numbers and bounds behave alike without touching the disk.
InputScriptParse parseText(const std::string& text)
{
    std::istringstream stream(text);
    return parseInputScript(stream);
}

TEST(InputScript, ReadsEveryEventKindInFileOrder)
{
    // The text mixes in what the parser must skip: a comment line, an empty line, leading blanks
    // and a comment after an event. It also mixes upper and lower case names. Nine events and gaps
    // are spread over frames 1 to 12, which shows that several events may share a frame and that
    // frames may be left out.
    const InputScriptParse parse = parseText("# walk, look and fire\n"
                                             "\n"
                                             "1 key press W   # trailing comment\n"
                                             "  1 cursor 400 300.5\n"
                                             "3 button press right\n"
                                             "3 scroll -2\n"
                                             "7 key repeat left_control\n"
                                             "9 button release middle\n"
                                             "12 key release F12\n");
    ASSERT_EQ(parse.errorLine, 0) << parse.error;
    // Must be an ASSERT, since the checks below index events up to 6 and would read past the end
    // of a shorter vector.
    ASSERT_EQ(parse.events.size(), 7u);
    const ScriptEvent& press = parse.events[0];
    EXPECT_EQ(press.frame, 1);
    EXPECT_EQ(press.kind, ScriptEventKind::key);
    EXPECT_EQ(press.code, GLFW_KEY_W);
    EXPECT_EQ(press.action, GLFW_PRESS);
    EXPECT_EQ(parse.events[1].kind, ScriptEventKind::cursor);
    EXPECT_DOUBLE_EQ(parse.events[1].x, 400.0);
    EXPECT_DOUBLE_EQ(parse.events[1].y, 300.5);
    EXPECT_EQ(parse.events[2].code, GLFW_MOUSE_BUTTON_RIGHT);
    EXPECT_EQ(parse.events[2].action, GLFW_PRESS);
    EXPECT_EQ(parse.events[3].kind, ScriptEventKind::scroll);
    // A scroll event has one offset, and it travels in x, the field a cursor event uses for its
    // horizontal position.
    EXPECT_DOUBLE_EQ(parse.events[3].x, -2.0);
    EXPECT_EQ(parse.events[4].code, GLFW_KEY_LEFT_CONTROL);
    EXPECT_EQ(parse.events[4].action, GLFW_REPEAT);
    EXPECT_EQ(parse.events[5].code, GLFW_MOUSE_BUTTON_MIDDLE);
    EXPECT_EQ(parse.events[6].frame, 12);
    EXPECT_EQ(parse.events[6].code, GLFW_KEY_F12);
    // A script without a line yields no events, which is a valid outcome and not a parse error to
    // be told apart here.
    EXPECT_TRUE(parseText("").events.empty());
}

TEST(InputScript, KeyNamesCoverTheGameKeysInAnyCase)
{
    // The table pairs names with GLFW codes, with -1 standing for "no such key". Letters and
    // digits are one character long, so "WW" is refused. The F keys run from F1 to F12 without a
    // leading zero, so "F0", "F13" and "F01" are refused, while a bare "F" is the letter and must
    // not be taken for an unfinished function key.
    const std::vector<std::pair<const char*, int>> names = {
        {"w", GLFW_KEY_W},
        {"Z", GLFW_KEY_Z},
        {"0", GLFW_KEY_0},
        {"9", GLFW_KEY_9},
        {"f1", GLFW_KEY_F1},
        {"F5", GLFW_KEY_F5},
        {"F10", GLFW_KEY_F10},
        {"space", GLFW_KEY_SPACE},
        {"Escape", GLFW_KEY_ESCAPE},
        {"LEFT_CONTROL", GLFW_KEY_LEFT_CONTROL},
        {"F0", -1},
        {"F13", -1},
        {"F01", -1},
        {"WW", -1},
        {"CTRL", -1},
        {"", -1},
        {"F", GLFW_KEY_F},
    };
    for (const auto& [name, code] : names) EXPECT_EQ(keyCodeFromName(name), code) << name;
}

TEST(InputScript, ReadsModifiersFrameTimesAndClose)
{
    // The modifiers are an optional last word of a key line. Both ends of the frame time range, 0
    // and 3600000, are accepted, and a frame_time may stand among the other events of its frame.
    const InputScriptParse parse = parseText("1 key release ENTER alt\n"
                                             "1 frame_time 16\n"
                                             "2 key press f11 control+shift+super\n"
                                             "2 key press left_alt\n"
                                             "2 frame_time 0\n"
                                             "3 frame_time 3600000\n"
                                             "3 close\n");
    ASSERT_TRUE(parse.ok()) << parse.error;
    ASSERT_EQ(parse.events.size(), 7u);
    EXPECT_EQ(parse.events[0].code, GLFW_KEY_ENTER);
    EXPECT_EQ(parse.events[0].mods, GLFW_MOD_ALT);
    EXPECT_EQ(parse.events[1].kind, ScriptEventKind::frameTime);
    // A frameTime event carries its milliseconds in code, the field that holds the key or button
    // for other kinds. Code that reads code must therefore look at kind first.
    EXPECT_EQ(parse.events[1].code, 16);
    EXPECT_EQ(parse.events[2].code, GLFW_KEY_F11);
    // The words joined by + are combined as bits, so the order in which the script names them
    // makes no difference to the result.
    EXPECT_EQ(parse.events[2].mods, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT | GLFW_MOD_SUPER);
    EXPECT_EQ(parse.events[3].code, GLFW_KEY_LEFT_ALT);
    EXPECT_EQ(parse.events[3].mods, 0) << "no modifier word, no modifiers: older scripts keep their meaning";
    EXPECT_EQ(parse.events[4].code, 0);
    EXPECT_EQ(parse.events[5].code, maximumScriptFrameTimeMs);
    EXPECT_EQ(parse.events[6].kind, ScriptEventKind::close);
    EXPECT_EQ(parse.events[6].frame, 3);
}

// Every event the recorder can meet, written as a line and read back: the same event, numbers exact.
TEST(InputScript, FormattedEventsReadBackEqual)
{
    // Fills in the seven fields one by one, so that the comparison after the round trip never
    // depends on a default. Fields a kind has no use for are passed as 0, which is also what the
    // parser must leave in them.
    auto event = [](int64_t frame, ScriptEventKind kind, int code, int action, int mods, double x, double y) {
        ScriptEvent e;
        e.frame = frame;
        e.kind = kind;
        e.code = code;
        e.action = action;
        e.mods = mods;
        e.x = x;
        e.y = y;
        return e;
    };
    using K = ScriptEventKind;
    struct Case {
        ScriptEvent event;
        std::string line;  // empty: not checked, only read back
    };
    // The cases without an expected line hold values whose shortest decimal text is awkward, such
    // as the float nearest 0.1 widened to double, or one third. Their spelling is left open, but
    // reading it back must give the same bits. Where two modifiers are set, the text has a fixed
    // order: shift comes before control whatever the order of the bits in the call.
    const std::vector<Case> cases = {
        {event(1, K::key, GLFW_KEY_W, GLFW_PRESS, 0, 0, 0), "1 key press W"},
        {event(2, K::key, GLFW_KEY_ENTER, GLFW_RELEASE, GLFW_MOD_ALT, 0, 0), "2 key release ENTER alt"},
        {event(3, K::key, GLFW_KEY_F11, GLFW_REPEAT, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL, 0, 0),
         "3 key repeat F11 shift+control"},
        {event(4, K::key, GLFW_KEY_7, GLFW_PRESS, 0, 0, 0), "4 key press 7"},
        {event(4, K::key, GLFW_KEY_RIGHT_ALT, GLFW_PRESS, GLFW_MOD_ALT, 0, 0), "4 key press RIGHT_ALT alt"},
        {event(5, K::mouseButton, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0, 0, 0), "5 button press right"},
        {event(5, K::mouseButton, GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, 0, 0, 0), "5 button release middle"},
        {event(6, K::cursor, 0, 0, 0, 400, -12.5), "6 cursor 400 -12.5"},
        {event(6, K::cursor, 0, 0, 0, static_cast<float>(0.1), static_cast<float>(1234.567)), ""},
        {event(7, K::scroll, 0, 0, 0, 1.0 / 3.0, 0), ""},
        {event(7, K::scroll, 0, 0, 0, -1, 0), "7 scroll -1"},
        {event(8, K::frameTime, 17, 0, 0, 0, 0), "8 frame_time 17"},
        {event(123456789, K::close, 0, 0, 0, 0, 0), "123456789 close"},
        {event(123456790, K::end, 0, 0, 0, 0, 0), "123456790 end"},
        {event(9, K::gamepad, 0, GLFW_PRESS, 0, 0, 0), "9 gamepad connect"},
        {event(9, K::gamepad, 0, GLFW_RELEASE, 0, 0, 0), "9 gamepad disconnect"},
        {event(9, K::gamepadButton, GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER, GLFW_PRESS, 0, 0, 0),
         "9 gamepad button press right_bumper"},
        {event(9, K::gamepadButton, GLFW_GAMEPAD_BUTTON_A, GLFW_RELEASE, 0, 0, 0), "9 gamepad button release a"},
        {event(9, K::gamepadAxis, GLFW_GAMEPAD_AXIS_LEFT_Y, 0, 0, -1, 0), "9 gamepad axis left_y -1"},
        {event(9, K::gamepadAxis, GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER, 0, 0, static_cast<float>(0.3), 0), ""},
    };
    for (const Case& c : cases) {
        const std::string line = formatScriptEvent(c.event);
        // An empty line here means the spelling is free. The read-back below still runs for such a
        // case.
        if (!c.line.empty()) {
            EXPECT_EQ(line, c.line);
        }
        // The formatter returns the line without its newline, so the caller has to add it.
        const InputScriptParse parse = parseText(line + "\n");
        ASSERT_TRUE(parse.ok()) << line << ": " << parse.error;
        // Guards the events[0] below. It also catches a formatted event that the parser would take
        // for a comment or a blank line, which parses without an error but gives no event.
        ASSERT_EQ(parse.events.size(), 1u) << line;
        const ScriptEvent& back = parse.events[0];
        EXPECT_EQ(back.frame, c.event.frame) << line;
        EXPECT_EQ(back.kind, c.event.kind) << line;
        EXPECT_EQ(back.code, c.event.code) << line;
        EXPECT_EQ(back.action, c.event.action) << line;
        EXPECT_EQ(back.mods, c.event.mods) << line;
        // EXPECT_EQ and not EXPECT_DOUBLE_EQ, because the latter accepts values a few units in the
        // last place apart, and a replay must see the same number that was recorded.
        EXPECT_EQ(back.x, c.event.x) << line;
        EXPECT_EQ(back.y, c.event.y) << line;
    }
    // What the script cannot name does nothing in the game and is left out of a recording.
    EXPECT_EQ(formatScriptEvent(event(1, K::key, GLFW_KEY_PAGE_UP, GLFW_PRESS, 0, 0, 0)), "");
    EXPECT_EQ(formatScriptEvent(event(1, K::key, GLFW_KEY_UNKNOWN, GLFW_PRESS, 0, 0, 0)), "");
    // The script has names for the left, right and middle buttons alone, so a fourth button
    // formats as an empty string, like a key without a name.
    EXPECT_EQ(formatScriptEvent(event(1, K::mouseButton, GLFW_MOUSE_BUTTON_4, GLFW_PRESS, 0, 0, 0)), "");
    // Walks the whole numeric range from the first printable key to the last GLFW code, including
    // numbers GLFW gives no key. Those come back with an empty name and are skipped. Any code that
    // does have a name must be found again by that name, so two keys cannot share one.
    for (int code = GLFW_KEY_SPACE; code <= GLFW_KEY_LAST; ++code) {
        const std::string name = keyNameFromCode(code);
        if (!name.empty()) {
            EXPECT_EQ(keyCodeFromName(name), code) << name;
        }
    }
}

TEST(InputScript, MalformedLinesAreReportedWithTheirNumber)
{
    // One text covers the three gamepad forms, because a line that fits none of them does not tell
    // which was meant. The cases below that are recognisable as a button or an axis line get a
    // narrower message instead.
    const std::string gamepadShape =
        "expected '<frame> gamepad connect|disconnect', '<frame> gamepad button press|release <button name>' or "
        "'<frame> gamepad axis <axis name> <value>'";
    struct Case {
        const char* script;
        int line;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"0 key press W\n", 1, "frame number '0' is not a whole number from 1 up"},
        {"\n# c\n-3 key press W\n", 3, "frame number '-3' is not a whole number from 1 up"},
        {"1.5 key press W\n", 1, "frame number '1.5' is not a whole number from 1 up"},
        {"99999999999999999999 key press W\n", 1,
         "frame number '99999999999999999999' is not a whole number from 1 up"},
        {"5 key press W\n4 key release W\n", 2, "frame 4 comes after frame 5"},
        {"1\n", 1, "an event must follow the frame number"},
        {"1 jump\n", 1, "unknown event 'jump' (key, button, cursor, scroll, frame_time, close, end or gamepad)"},
        {"1 key press\n", 1, "expected '<frame> key press|release|repeat <key name> [<modifiers>]'"},
        {"1 key press W alt S\n", 1, "expected '<frame> key press|release|repeat <key name> [<modifiers>]'"},
        {"1 key press W S\n", 1, "unknown modifiers 'S' (shift, control, alt, super joined by +)"},
        {"1 key press W alt+\n", 1, "unknown modifiers 'alt+' (shift, control, alt, super joined by +)"},
        {"1 key press W Alt\n", 1, "unknown modifiers 'Alt' (shift, control, alt, super joined by +)"},
        {"1 frame_time\n", 1, "expected '<frame> frame_time <ms>'"},
        {"1 frame_time 16.5\n", 1, "frame time '16.5' is not a whole number of milliseconds from 0 to 3600000"},
        {"1 frame_time -1\n", 1, "frame time '-1' is not a whole number of milliseconds from 0 to 3600000"},
        {"1 frame_time 3600001\n", 1, "frame time '3600001' is not a whole number of milliseconds from 0 to 3600000"},
        {"1 frame_time 16\n1 key press W\n1 frame_time 17\n", 3, "a second frame_time for frame 1"},
        {"1 close now\n", 1, "expected '<frame> close'"},
        {"1 gamepad\n", 1, gamepadShape},
        {"1 gamepad plug\n", 1, gamepadShape},
        {"1 gamepad button press\n", 1, gamepadShape},
        {"1 gamepad button hold a\n", 1, "unknown button action 'hold' (press or release)"},
        {"1 gamepad button press z\n", 1, "unknown gamepad button 'z'"},
        {"1 gamepad axis left_z 0.5\n", 1, "unknown gamepad axis 'left_z'"},
        {"1 gamepad axis left_x 1.5\n", 1, "gamepad axis value '1.5' is not a number from -1 to 1"},
        {"1 gamepad axis left_x nan\n", 1, "gamepad axis value 'nan' is not a number from -1 to 1"},
        {"1 key hold W\n", 1, "unknown key action 'hold' (press, release or repeat)"},
        {"1 key press WX\n", 1, "unknown key name 'WX'"},
        {"1 button repeat left\n", 1, "unknown button action 'repeat' (press or release)"},
        {"1 button press 4\n", 1, "unknown mouse button '4' (left, right or middle)"},
        {"1 cursor 10\n", 1, "expected '<frame> cursor <x> <y>'"},
        {"1 cursor 10 y\n", 1, "cursor position '10 y' is not two numbers"},
        {"1 cursor nan 3\n", 1, "cursor position 'nan 3' is not two numbers"},
        {"1 scroll\n", 1, "expected '<frame> scroll <offset>'"},
        {"1 scroll 1e999\n", 1, "scroll offset '1e999' is not a number"},
        {"1 end now\n", 1, "expected '<frame> end'"},
        {"1 KEY press W\n", 1, "unknown event 'KEY' (key, button, cursor, scroll, frame_time, close, end or gamepad)"},
    };
    for (const Case& c : cases) {
        const InputScriptParse parse = parseText(c.script);
        EXPECT_EQ(parse.errorLine, c.line) << c.script;
        EXPECT_EQ(parse.error, c.reason) << c.script;
        // An error discards the events of the good lines before it as well. In the script "5 key
        // press W\n4 key release W\n" the first line is fine, yet nothing of it is handed out, so
        // half a script cannot be played by mistake.
        EXPECT_TRUE(parse.events.empty()) << c.script;
    }
}

TEST(InputScript, NumbersBeyondAMillionAreMalformed)
{
    struct Case {
        const char* script;
        const char* reason;  // empty: the line is fine
    };
    // Two refusals are kept apart: a text that is no finite number, and a finite number out of
    // range. 1e300 fits in a double and is out of range, while 1e309 exceeds the largest double,
    // about 1.8e308, and counts as no number. Both ends are inclusive. Hexadecimal floats are read
    // too: 0x1p19 is 524288 and fits, 0x1p20 is 1048576 and does not. 1e-320 is a subnormal, which
    // must not be mistaken for an overflow.
    const std::vector<Case> cases = {
        {"1 cursor 1e300 0\n", "cursor position '1e300 0' is outside -1000000 to 1000000"},
        {"1 cursor 0 -1000000.5\n", "cursor position '0 -1000000.5' is outside -1000000 to 1000000"},
        {"1 cursor -1e6 1000000\n", ""},
        {"1 cursor 0x1p19 0\n", ""},
        {"1 cursor 0x1p20 0\n", "cursor position '0x1p20 0' is outside -1000000 to 1000000"},
        {"1 cursor inf 0\n", "cursor position 'inf 0' is not two numbers"},
        {"1 cursor 1e309 0\n", "cursor position '1e309 0' is not two numbers"},
        {"1 scroll -1e7\n", "scroll offset '-1e7' is outside -1000000 to 1000000"},
        {"1 scroll -infinity\n", "scroll offset '-infinity' is not a number"},
        {"1 scroll 1e-320\n", ""},
    };
    for (const Case& c : cases) {
        const InputScriptParse parse = parseText(c.script);
        EXPECT_EQ(parse.error, c.reason) << c.script;
        // An empty reason is recognised by its first character being the terminating NUL. For
        // those cases no error line may be set either.
        EXPECT_EQ(parse.errorLine, *c.reason == 0 ? 0 : 1) << c.script;
    }
}

TEST(InputScript, ErrorLinesQuoteAtMostEightyBytesWithUnprintablesEscaped)
{
    EXPECT_EQ(quoteScriptText("W"), "W");
    // The length of 8 is given by hand because the text holds a NUL, at which the constructor for
    // plain C strings would stop after one byte. The backslash is escaped too, as \x5c, so that a
    // quoted escape cannot be confused with the same characters typed in a script.
    EXPECT_EQ(quoteScriptText(std::string("a\0b\x7f\xc3\xa9\\\t", 8)), "a\\x00b\\x7f\\xc3\\xa9\\x5c\\x09");
    EXPECT_EQ(quoteScriptText(std::string(80, 'k')), std::string(80, 'k'));
    // The dots appear from 81 bytes on. A text of exactly 80 is quoted whole, so the dots reliably
    // mean that something was left out.
    EXPECT_EQ(quoteScriptText(std::string(81, 'k')), std::string(80, 'k') + "...");
    // The bound counts bytes of the source, not characters of the output. Of 100 NUL bytes, 80 are
    // shown at four characters each, plus three dots: 323 characters.
    EXPECT_EQ(quoteScriptText(std::string(100, '\0')).size(), 80u * 4 + 3);

    // A huge word in a malformed line is quoted by its start only.
    const InputScriptParse parse = parseText("1 key press " + std::string(3000, 'Q') + "\n");
    EXPECT_EQ(parse.error, "unknown key name '" + std::string(80, 'Q') + "...'");
}

TEST(InputScript, LinesAndScriptsAreBounded)
{
    // The longest line allowed, then one byte more: refused after reading just past the bound.
    const std::string longest = "1 key press W #" + std::string(maximumScriptLineBytes - 15, 'c');
    // The prefix "1 key press W #" is 15 bytes long, so 4081 filler bytes bring the line to the
    // bound of 4096. This check keeps the two numbers in step if the prefix is edited. The newline
    // is not counted.
    ASSERT_EQ(longest.size(), maximumScriptLineBytes);
    EXPECT_TRUE(parseText(longest + "\n2 key release W").ok());
    EXPECT_TRUE(parseText(longest).ok()) << "a last line without newline counts the same";
    std::istringstream tooLong("1 key press W\n" + longest + "c\n3 key release W\n");
    const InputScriptParse refused = parseInputScript(tooLong);
    EXPECT_EQ(refused.errorLine, 2);
    // The quote holds 80 bytes of the line: the 15 of the prefix and 65 of the filler.
    EXPECT_EQ(refused.error, "longer than 4096 bytes: '1 key press W #" + std::string(65, 'c') + "...'");
    EXPECT_TRUE(refused.events.empty());
    // 14 bytes are the first line with its newline, and 4097 are the bound plus the one byte that
    // proves the line too long. Stopping there is what lets a source without end be refused in
    // bounded time and memory.
    EXPECT_EQ(tooLong.tellg(), std::streampos(14 + 4097)) << "the rest of the line is never read";

    // NUL bytes without a newline, as a device would give them.
    const InputScriptParse zeros = parseText(std::string(100000, '\0'));
    EXPECT_EQ(zeros.errorLine, 1);
    // The first 26 characters reach up to the backslash that opens the first escaped NUL, which is
    // enough to see that the bytes are quoted in escaped form.
    EXPECT_EQ(zeros.error.substr(0, 26), "longer than 4096 bytes: '\\");

    // Short lines past the size bound: the whole script is refused, with no line number.
    std::string many;
    // The event is 11 bytes long, and the loop stops at the first total above the bound. With
    // 16777216 bytes that is 1525202 lines or 16777222 bytes, 6 too many.
    const std::string event = "1 scroll 1\n";
    while (many.size() <= maximumScriptBytes) many += event;
    EXPECT_EQ(parseText(many).error, "is larger than 16777216 bytes");
    // A script that is too large fails as a whole, so errorLine stays 0 although error is set. A
    // caller must not take errorLine 0 alone as a sign of success.
    EXPECT_EQ(parseText(many).errorLine, 0);
    // Cuts back to the largest whole number of lines within the bound. 16777216 leaves a remainder
    // of 5 when divided by 11, so 16777211 bytes remain, which are 1525201 events. A cut inside a
    // line would make the last event malformed.
    many.resize(maximumScriptBytes - maximumScriptBytes % event.size());
    const InputScriptParse largest = parseText(many);
    EXPECT_TRUE(largest.ok()) << largest.error;
    EXPECT_EQ(largest.events.size(), maximumScriptBytes / event.size());
}

// Gives a test its own directory. GoogleTest builds a new fixture object for each test, so
// recordings of one test are not seen by another, and the tests that list the directory can expect
// to find just their own file.
class InputRecordingTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_;
    // Initialised from temporary_, so it has to stay declared after it.
    const fs::path directory = temporary_.path();

    // Opens the file anew on each call, so it sees what has reached the file at that moment, even
    // while a recording still holds it open for writing.
    static InputScriptParse readRecording(const fs::path& path)
    {
        std::ifstream file(path);
        return parseInputScript(file);
    }
};

// Leaves kind at its default, which is a key event, as the recorded lines below show. The frame is
// not set either, since the recording stamps an event with its own current frame.
ScriptEvent keyEvent(int key, int action, int mods = 0)
{
    ScriptEvent event;
    event.code = key;
    event.action = action;
    event.mods = mods;
    return event;
}

TEST_F(InputRecordingTest, EventsAreStampedWithTheirFrameAndEveryFrameWithItsTime)
{
    const fs::path path = directory / "session.txt";
    {
        // The inner block closes the recording before the file is read back.
        InputRecording recording(path.string());
        EXPECT_EQ(recording.frame(), 1);
        recording.addCursor(CursorPosition{0.0, 0.0});  // where a replay's cursor starts: nothing to write
        recording.add(keyEvent(GLFW_KEY_W, GLFW_PRESS));
        recording.add(keyEvent(GLFW_KEY_PAGE_UP, GLFW_PRESS));  // no name, no effect: left out
        // endFrame writes the frame_time line and then moves on to the next frame, so events added
        // before it belong to the frame it ends.
        recording.endFrame(16.0f);
        EXPECT_EQ(recording.frame(), 2);
        recording.addCursor(CursorPosition{401.25, 17.0});
        recording.endFrame(33.0f);
        recording.addCursor(CursorPosition{401.25, 17.0});  // unchanged: not written again
        ScriptEvent scroll;
        scroll.kind = ScriptEventKind::scroll;
        // Without the limit the recording would hold a line that the parser refuses as outside
        // -1000000 to 1000000, and one such line would make the whole recording unusable.
        scroll.x = 3e9;  // beyond the script's range: held at its edge
        recording.add(scroll);
        recording.add(keyEvent(GLFW_KEY_ENTER, GLFW_RELEASE, GLFW_MOD_ALT | 0x0010));  // caps lock is no modifier
        recording.endFrame(5e9f);                                                      // beyond an hour: held at it
        ASSERT_TRUE(recording.finish());
    }
    const std::string text = readText(path);
    // The text pins the order within a frame: events as they came, then the frame_time line last.
    // Frame 3 has no cursor line, since the position had not changed since frame 2.
    EXPECT_EQ(text, std::string(recordingHeader) + "\n" +
                        "1 key press W\n"
                        "1 frame_time 16\n"
                        "2 cursor 401.25 17\n"
                        "2 frame_time 33\n"
                        "3 scroll 1000000\n"
                        "3 key release ENTER alt\n"
                        "3 frame_time 3600000\n"
                        "# end of the recording\n");
    const InputScriptParse parse = readRecording(path);
    ASSERT_TRUE(parse.ok()) << parse.error;
    // Eight lines follow the header. The last one is the end line, a comment to the parser, which
    // leaves seven events.
    EXPECT_EQ(parse.events.size(), 7u);
    EXPECT_FALSE(parse.cutShort) << "the recording ends with its end line";
    // The last whole frame is the last one with a frame_time line, because that line is written
    // when the frame ends.
    EXPECT_EQ(parse.lastWholeFrame, 3);
}

// A run that a fatal error ends in the middle of a frame keeps every line written before it.
TEST_F(InputRecordingTest, ARecordingCutShortByAFatalErrorKeepsItsLines)
{
    const fs::path path = directory / "cut.txt";
    // The throw leaves the block without finish(), so what reaches the file is up to the
    // destructor that runs as the stack unwinds. It has to write out the pending key of frame 4
    // but must not add an end line.
    try {
        InputRecording recording(path.string());
        for (int frame = 1; frame <= 3; ++frame) {
            recording.add(keyEvent(GLFW_KEY_F3, GLFW_RELEASE));
            recording.endFrame(20.0f);
        }
        recording.add(keyEvent(GLFW_KEY_SPACE, GLFW_PRESS));
        throw taldor_log::FatalError("device lost");
    } catch (const taldor_log::FatalError&) {
    }
    const InputScriptParse parse = readRecording(path);
    ASSERT_TRUE(parse.ok()) << parse.error;
    // Three frames with a key and a frame_time line each make six events, and the key of the
    // unfinished fourth frame is the seventh.
    ASSERT_EQ(parse.events.size(), 7u) << readText(path);
    EXPECT_EQ(parse.events.back().frame, 4);
    EXPECT_EQ(parse.events.back().code, GLFW_KEY_SPACE);
    EXPECT_TRUE(parse.cutShort) << "no end line: a replay says the recording was cut short";
    // Frame 4 has an event but no frame_time line, so it does not count as whole.
    EXPECT_EQ(parse.lastWholeFrame, 3);
    for (const auto& entry : fs::directory_iterator(directory)) {
        EXPECT_EQ(entry.path(), path) << "no temporary file is left behind";
    }
}

// A file size limit (ulimit -f) as a full disk: the kernel takes bytes up to the limit, then refuses the rest, as a
// full file system does. The game ignores SIGXFSZ; so does the limit's holder while it lives.
class FileSizeLimit {
public:
    // Lowers the soft limit of the process for as long as the object lives. The limit holds for
    // the files the whole process writes, so the object should live no longer than the writes
    // under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Must come before the limit is lowered. The default action of SIGXFSZ ends the process,
        // whereas with the signal ignored the write fails with EFBIG, "File too large", and the
        // code under test gets to report it.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Starts from the current limits so that the hard limit stays as it is. A process without
        // privileges can raise its soft limit again up to the hard one, but cannot raise the hard
        // one, so lowering both could not be undone.
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        // Remembered rather than asserted, because a constructor cannot use the ASSERT macros. The
        // test has to ask set() before it relies on the limit.
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Undoes the steps in reverse: the limit is lifted while the signal is still ignored, so there
    // is no moment in which a write could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
    bool set_ = false;
};

// What the recording of a session of frames of 160 ms, with a key pressed and released every third frame, holds.
void recordSession(InputRecording& recording, int frames)
{
    // Expects a fresh recording, so that its count agrees with the recording's own, which also
    // begins at 1. The caller still has to call finish(); until then there is no end line.
    for (int frame = 1; frame <= frames; ++frame) {
        // Gives frames 3, 6, 9 and so on three lines and the others one, so that a cut can fall
        // between lines of the same frame.
        if (frame % 3 == 0) {
            recording.add(keyEvent(GLFW_KEY_SPACE, GLFW_PRESS));
            recording.add(keyEvent(GLFW_KEY_SPACE, GLFW_RELEASE));
        }
        recording.endFrame(160.0f);
    }
}

// A disk that fills up in the middle of a line leaves the recording at its last whole line, never a cut one (the
// "16" of "160" would replay as another game): the file is the whole session's text up to the last newline within
// the bytes the disk took, it reads back as a script, and it says it was cut short.
TEST_F(InputRecordingTest, AFullDiskLeavesTheRecordingAtItsLastWholeLine)
{
    const fs::path wholePath = directory / "whole.rec";
    constexpr int frames = 400;
    {
        // This first session runs without a limit. Its text is the reference that the limited
        // files are compared with, byte by byte.
        InputRecording recording(wholePath.string());
        recordSession(recording, frames);
        ASSERT_TRUE(recording.finish());
    }
    const std::string whole = readText(wholePath);
    // The length of the header line with its newline, which is the least a file must hold to be
    // known as a recording.
    const std::size_t header = whole.find('\n') + 1;
    // Limits that fall on the header, within a frame_time line's number, right after a newline, right before
    // one, within a frame's key lines, and within the end line.
    const std::size_t firstFrameTime = whole.find("1 frame_time 160\n");
    const std::size_t keyLine = whole.find("3 key press SPACE\n");
    // A limit is the number of bytes the file may hold. The line "1 frame_time 160" has 16
    // characters, so +16 stops just short of its newline and loses the line, while +17 takes the
    // newline in and keeps it. The limit of 10 ends inside the header, which leaves an empty file.
    std::vector<std::size_t> limits = {
        10, firstFrameTime + 13, firstFrameTime + 17, firstFrameTime + 16, keyLine + 5, whole.size() - 5, 4000};
    for (const std::size_t limit : limits) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        ASSERT_LT(limit, whole.size());
        // A limit of 0 would make limit - 1 below wrap round to the largest size, and rfind would
        // then search the whole text.
        ASSERT_GT(limit, 0u);
        const fs::path path = directory / "full.rec";
        bool finished = true;
        std::string failure;
        {
            // Declared first in the block and so destroyed last: the recording's destructor still
            // runs under the limit, and reading and reporting afterwards run without it.
            const FileSizeLimit full(limit);
            ASSERT_TRUE(full.set()) << "the file size limit could not be set";
            InputRecording recording(path.string());
            recordSession(recording, frames);
            // Starts the capture after the session has been recorded, which ties the error message
            // to finish() and not to one of the frames before it.
            CapturedConsole console;
            finished = recording.finish();
            failure = console.text();
        }
        EXPECT_FALSE(finished) << "the write error is reported";
        EXPECT_NE(failure.find("ERROR:   Failed to write the input recording '" + path.string() + "': File too large"),
                  std::string::npos)
            << failure;
        const std::string text = readText(path);
        // Searching back from limit - 1 finds the last newline among the first limit bytes, and
        // adding 1 keeps that newline. Without a newline there the expected file is empty. For the
        // limit 5 bytes into "3 key press SPACE", this gives the text up to the end of frame 2.
        const std::size_t expectedLength =
            whole.rfind('\n', limit - 1) == std::string::npos ? 0 : whole.rfind('\n', limit - 1) + 1;
        EXPECT_EQ(text, whole.substr(0, expectedLength)) << "the file ends at the last whole line within the limit";
        const InputScriptParse parse = readRecording(path);
        ASSERT_TRUE(parse.ok()) << "line " << parse.errorLine << ": " << parse.error;
        // A file cut within its header is empty and no longer recognisable as a recording, so it
        // is not reported as cut short. The other limits keep the header.
        EXPECT_EQ(parse.cutShort, text.size() >= header) << "a recording without its end line";
        // Works out the expected frame from the text itself: find the last frame_time line, go
        // back to the start of that line and read the number there. stoll stops at the blank after
        // the digits. If no such line was kept, the answer is 0.
        const std::size_t lastFrameTime = text.rfind(" frame_time 160\n");
        const int64_t lastWholeFrame =
            lastFrameTime == std::string::npos ? 0 : std::stoll(text.substr(text.rfind('\n', lastFrameTime) + 1));
        EXPECT_EQ(parse.lastWholeFrame, lastWholeFrame);
        // Lets the next limit start without a file from the previous round.
        fs::remove(path);
    }
}

// A close request belongs to the frame it arrived before and is written after that frame's other events. When the
// loop ends without running that frame (the window closed, or Escape pressed, while it showed nothing; a close
// before the first frame), the frame's events are written and then an end line: a replay applies them and stops
// without running the frame.
TEST_F(InputRecordingTest, ACloseIsWrittenAfterItsFramesEventsAndAFrameThatNeverRanEnds)
{
    struct Case {
        const char* name;
        int framesBefore;  // frames that ran before the poll that brought the events
        bool close;        // a close request came in that poll, before the key
        bool frameRuns;    // the frame after that poll runs
        std::string lines;
    };
    // In the cases with a close, it is added before the key and still comes out after it. If the
    // frame does not run, an end line takes the place of the close. If the frame runs, no end line
    // is written, since nothing is pending at finish().
    const std::vector<Case> cases = {
        {"frame runs", 1, true, true, "1 frame_time 10\n2 key release B\n2 close\n2 frame_time 10\n"},
        {"closed while hidden", 1, true, false, "1 frame_time 10\n2 key release B\n2 end\n"},
        {"Escape while hidden", 1, false, false, "1 frame_time 10\n2 key release B\n2 end\n"},
        {"closed before the first frame", 0, true, false, "1 key release B\n1 end\n"},
        {"ended by the frame count", 1, false, true, "1 frame_time 10\n2 key release B\n2 frame_time 10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = directory / "closed.txt";
        {
            InputRecording recording(path.string());
            // Frames that ran before contribute just their 10 ms line, so the events that follow
            // are stamped with framesBefore + 1.
            for (int frame = 0; frame < c.framesBefore; ++frame) recording.endFrame(10.0f);
            if (c.close) {
                ScriptEvent close;
                close.kind = ScriptEventKind::close;
                recording.add(close);
            }
            recording.add(keyEvent(GLFW_KEY_B, GLFW_RELEASE));
            if (c.frameRuns) recording.endFrame(10.0f);
            ASSERT_TRUE(recording.finish());
        }
        const std::string text = readText(path);
        // Skips the header line, which is the same in all cases, and compares the rest.
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.lines + "# end of the recording\n");
        std::ifstream file(path);
        const InputScriptParse parse = parseInputScript(file);
        EXPECT_TRUE(parse.ok()) << "the recording reads back as a script";
        // "end" as an event and "# end of the recording" as the last line are two different
        // things. The comment line is what marks the recording as complete.
        EXPECT_FALSE(parse.cutShort);
    }
}

// Written in place and handed to the system after every frame: while the game runs (or after it was killed), the
// file holds every complete frame, and no temporary file stands beside it.
TEST_F(InputRecordingTest, EveryFinishedFrameIsInTheFileWhileTheRecordingRuns)
{
    const fs::path path = directory / "live.txt";
    InputRecording recording(path.string());
    for (int frame = 1; frame <= 3; ++frame) {
        recording.add(keyEvent(GLFW_KEY_F3, GLFW_RELEASE));
        recording.endFrame(16.0f);
        // Reads through a second stream while the recording is still open, so it finds what
        // endFrame has handed to the system and not what waits in the recording's own buffer.
        const InputScriptParse parse = readRecording(path);
        ASSERT_TRUE(parse.ok()) << parse.error;
        ASSERT_EQ(parse.events.size(), static_cast<std::size_t>(2 * frame));
        EXPECT_EQ(parse.events.back().kind, ScriptEventKind::frameTime);
        EXPECT_EQ(parse.events.back().frame, frame);
    }
    recording.add(keyEvent(GLFW_KEY_W, GLFW_PRESS));  // the frame under way: not yet in the file
    // Still the six events of the three finished frames: the key added above waits for its frame
    // to end.
    EXPECT_EQ(readRecording(path).events.size(), 6u);
    for (const auto& entry : fs::directory_iterator(directory)) EXPECT_EQ(entry.path(), path);
    EXPECT_TRUE(recording.finish());
}

TEST_F(InputRecordingTest, AnUnwritableRecordingFailsItsFinish)
{
    // /dev/full is a Linux device that can be opened but refuses writes with "no space left on
    // device". The recording therefore starts normally, and finish() is where the caller learns
    // that it failed.
    InputRecording recording("/dev/full");
    recording.add(keyEvent(GLFW_KEY_W, GLFW_PRESS));
    recording.endFrame(16.0f);
    EXPECT_FALSE(recording.finish());
}

// The same arrangement as for the recording tests: a directory of its own for each test, with the
// path declared after the object it comes from.
class RunOptionsTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_;
    const fs::path directory = temporary_.path();
};

TEST_F(RunOptionsTest, GoodValuesAreTakenAndTheFrameLimitFollows)
{
    const fs::path script = directory / "walk.txt";
    std::ofstream(script) << "2 key press W\n";
    CommandLineOptions options;
    options.setFrames = true;
    // Option values arrive as text and are paired with a set flag. checkRunOptions turns them into
    // numbers, so the flag decides whether a value is looked at, not whether it is empty.
    options.frames = "120";
    options.setFixedFrameTime = true;
    options.fixedFrameTime = "0";
    options.setInputScript = true;
    options.inputScriptPath = script.string();
    options.setStateReport = true;
    options.stateReportPath = (directory / "state.json").string();
    options.benchmark = true;
    options.setRecordInput = true;
    options.recordInputPath = (directory / "session.txt").string();
    // The first check is meant to fail: recording and replaying at once is refused, even though
    // both paths are usable.
    RunOptions run;
    ASSERT_EQ(checkRunOptions(options, run),
              "--record_input '" + options.recordInputPath + "' cannot be combined with --input_script");
    options.setRecordInput = false;
    // Starts from a fresh RunOptions, so that nothing the refused check may have stored can make
    // the second one look right.
    run = RunOptions{};
    ASSERT_EQ(checkRunOptions(options, run), "");
    // options.recordInputPath still holds a path here. It does not come through because
    // setRecordInput is false.
    EXPECT_EQ(run.recordInputPath, "");
    EXPECT_EQ(run.frames, 120);
    EXPECT_EQ(run.fixedFrameTimeMs, 0);
    EXPECT_TRUE(run.scripted);
    // For a regular file the run keeps the path, and run.script stays empty, as the events are
    // read from the file while the game plays. The check has still gone through the whole file for
    // errors.
    EXPECT_EQ(run.scriptPath, script.string()) << "a regular file plays as a stream";
    EXPECT_TRUE(run.script.empty());
    EXPECT_EQ(run.stateReportPath, options.stateReportPath);
    EXPECT_TRUE(run.benchmark);
    EXPECT_EQ(frameLimit(options, run), 120);

    CommandLineOptions recorded;
    recorded.setRecordInput = true;
    recorded.recordInputPath = options.recordInputPath;
    RunOptions recording;
    ASSERT_EQ(checkRunOptions(recorded, recording), "");
    EXPECT_EQ(recording.recordInputPath, recorded.recordInputPath);
    EXPECT_FALSE(fs::exists(recorded.recordInputPath)) << "checked, not yet written";

    const RunOptions none;
    CommandLineOptions headless;
    // A frame limit of 0 means no limit. A headless run has no window that could be closed, so
    // without --frames it is held to one frame.
    EXPECT_EQ(frameLimit(headless, none), 0) << "a windowed run goes on until it is closed";
    headless.runHeadless = true;
    EXPECT_EQ(frameLimit(headless, none), 1);
}

// Only a player's own runs keep best times: none with a harness's options that shape or replace the play.
TEST_F(RunOptionsTest, OnlyAPlayersRunKeepsBestTimes)
{
    // Has to exist for the --input_script case, because checkRunOptions reads the script.
    const fs::path script = directory / "script.txt";
    std::ofstream(script) << "1 key press W\n";
    struct Case {
        const char* what;
        // A plain function pointer, to which lambdas without a capture convert. The directory is
        // passed in as an argument for that reason.
        void (*set)(CommandLineOptions&, const std::string&);
        bool keeps;
    };
    const Case cases[] = {
        {"a bare command line", [](CommandLineOptions&, const std::string&) {}, true},
        {"--frames", [](CommandLineOptions& o, const std::string&) { o.setFrames = true, o.frames = "10"; }, true},
        {"--record_input",
         [](CommandLineOptions& o, const std::string& dir) {
             o.setRecordInput = true, o.recordInputPath = dir + "/session.txt";
         },
         true},
        {"--overlay", [](CommandLineOptions& o, const std::string&) { o.overlay = true; }, true},
        {"--run_headless", [](CommandLineOptions& o, const std::string&) { o.runHeadless = true; }, false},
        {"--input_script",
         [](CommandLineOptions& o, const std::string& dir) {
             o.setInputScript = true, o.inputScriptPath = dir + "/script.txt";
         },
         false},
        {"--benchmark", [](CommandLineOptions& o, const std::string&) { o.benchmark = true; }, false},
        {"--benchmark_csv",
         [](CommandLineOptions& o, const std::string& dir) {
             o.setBenchmarkCsv = true, o.benchmarkCsvPath = dir + "/frames.csv";
         },
         false},
        {"--fixed_frame_time",
         [](CommandLineOptions& o, const std::string&) { o.setFixedFrameTime = true, o.fixedFrameTime = "16"; }, false},
    };
    for (const Case& c : cases) {
        CommandLineOptions options;
        c.set(options, directory.string());
        RunOptions run;
        // The options must be accepted first. Otherwise keepsBestTimes would be asked about a run
        // that was never filled in.
        ASSERT_EQ(checkRunOptions(options, run), "") << c.what;
        EXPECT_EQ(keepsBestTimes(run), c.keeps) << c.what;
    }
    // A benchmark of the front end holds the screen asked for, and keeps no best times all the same.
    for (const auto& [name, screen] :
         {std::pair{"ready", MeasuredScreen::ready}, std::pair{"menu", MeasuredScreen::menu},
          std::pair{"playing", MeasuredScreen::playing}}) {
        CommandLineOptions options;
        options.benchmark = true;
        options.setFrontEnd = true;
        options.frontEndScreen = name;
        RunOptions run;
        ASSERT_EQ(checkRunOptions(options, run), "") << name;
        EXPECT_EQ(run.frontEnd, screen) << name;
        EXPECT_FALSE(keepsBestTimes(run)) << name;
    }
}

// Both ends of each range are taken as they are (the refusals just beyond them are in the table below).
TEST_F(RunOptionsTest, TheEndsOfTheFrameCountAndFrameTimeRangesAreTaken)
{
    struct Case {
        std::string frames;
        std::string fixedMs;
        int64_t expectedFrames;
        int32_t expectedMs;
    };
    // The limits are written out as text and compared with the constants, so a change of a
    // constant without its documented number fails here. The third case sits one below the upper
    // end, which would catch a bound that holds values to the maximum by accident.
    for (const Case& c : {Case{"1", "0", 1, 0}, Case{"100000000", "1000", maximumFrames, maximumFixedFrameTimeMs},
                          Case{"99999999", "999", maximumFrames - 1, maximumFixedFrameTimeMs - 1}}) {
        CommandLineOptions options;
        options.setFrames = true;
        options.frames = c.frames;
        options.setFixedFrameTime = true;
        options.fixedFrameTime = c.fixedMs;
        RunOptions run;
        ASSERT_EQ(checkRunOptions(options, run), "") << c.frames << " " << c.fixedMs;
        EXPECT_EQ(run.frames, c.expectedFrames);
        EXPECT_EQ(run.fixedFrameTimeMs, c.expectedMs);
        EXPECT_EQ(frameLimit(options, run), c.expectedFrames);
    }
}

TEST_F(RunOptionsTest, BadValuesGiveOneClearMessage)
{
    const fs::path bad = directory / "bad.txt";
    std::ofstream(bad) << "1 key press W\n\n2 key smash W\n";
    const std::string missingDirectory = (directory / "nowhere" / "out.json").string();
    // Sparse, beyond the bound of a device's or a pipe's script: a regular file is read as a stream, whatever its
    // length, and its NUL bytes make a line longer than the bound of a line.
    const fs::path huge = directory / "huge.txt";
    std::ofstream(huge) << "1 key press W\n";
    fs::resize_file(huge, maximumScriptBytes + 1);
    std::string zeros;
    // Builds the quoted form of 80 NUL bytes, four characters each. This is the most an error
    // message shows of a line.
    for (int i = 0; i < 80; ++i) zeros += "\\x00";
    struct Case {
        void (*set)(CommandLineOptions&, const std::string&);
        std::string value;
        std::string message;
    };
    auto frames = [](CommandLineOptions& o, const std::string& v) {
        o.setFrames = true;
        o.frames = v;
    };
    auto fixed = [](CommandLineOptions& o, const std::string& v) {
        o.setFixedFrameTime = true;
        o.fixedFrameTime = v;
    };
    auto script = [](CommandLineOptions& o, const std::string& v) {
        o.setInputScript = true;
        o.inputScriptPath = v;
    };
    auto report = [](CommandLineOptions& o, const std::string& v) {
        o.setStateReport = true;
        o.stateReportPath = v;
    };
    auto csv = [](CommandLineOptions& o, const std::string& v) {
        o.setBenchmarkCsv = true;
        o.benchmarkCsvPath = v;
    };
    auto record = [](CommandLineOptions& o, const std::string& v) {
        o.setRecordInput = true;
        o.recordInputPath = v;
    };
    // /dev/null reads as an empty and therefore valid script, so the refusal can come from the
    // combination of the two options alone.
    auto recordAndReplay = [](CommandLineOptions& o, const std::string& v) {
        o.setRecordInput = true;
        o.recordInputPath = v;
        o.setInputScript = true;
        o.inputScriptPath = "/dev/null";
    };
    auto measuredScreen = [](CommandLineOptions& o, const std::string& v) {
        o.benchmark = true;
        o.setFrontEnd = true;
        o.frontEndScreen = v;
    };
    // Differs from the setter above by leaving the benchmark off, which makes the otherwise good
    // screen name "menu" an error.
    auto unmeasuredScreen = [](CommandLineOptions& o, const std::string& v) {
        o.setFrontEnd = true;
        o.frontEndScreen = v;
    };
    // Both range texts begin with the closing quote of the value, so a case can put them straight
    // after the value it quotes.
    const std::string framesRange = "' is not a whole number from 1 to 100000000";
    const std::string msRange = "' is not a whole number of milliseconds from 0 to 1000";
    // Numbers have to be plain digits from end to end: a sign, a leading blank or a trailing unit
    // is refused, and so is a number too long for 64 bits. "--run_headless" as a value covers a
    // command line where the number was forgotten and the next option was taken in its place.
    // /dev/zero never ends, so that case finishes only because an overlong line is given up at its
    // bound.
    const std::vector<Case> cases = {
        {frames, "0", "--frames '0" + framesRange},
        {frames, "-5", "--frames '-5" + framesRange},
        {frames, "+5", "--frames '+5" + framesRange},
        {frames, "12x", "--frames '12x" + framesRange},
        {frames, " 12", "--frames ' 12" + framesRange},
        {frames, "", "--frames '" + framesRange},
        {frames, "100000001", "--frames '100000001" + framesRange},
        {frames, "99999999999999999999999", "--frames '99999999999999999999999" + framesRange},
        {frames, "--run_headless", "--frames '--run_headless" + framesRange},
        {fixed, "16.6", "--fixed_frame_time '16.6" + msRange},
        {fixed, "-1", "--fixed_frame_time '-1" + msRange},
        {fixed, "1001", "--fixed_frame_time '1001" + msRange},
        {fixed, "16ms", "--fixed_frame_time '16ms" + msRange},
        {script, (directory / "absent.txt").string(),
         "--input_script '" + (directory / "absent.txt").string() + "' cannot be read"},
        {script, directory.string(), "--input_script '" + directory.string() + "' cannot be read"},
        {script, "", "--input_script '' cannot be read"},
        {script, bad.string(),
         "--input_script '" + bad.string() + "' line 3: unknown key action 'smash' (press, release or repeat)"},
        {script, huge.string(),
         "--input_script '" + huge.string() + "' line 2: longer than 4096 bytes: '" + zeros + "...'"},
        {script, "/dev/zero", "--input_script '/dev/zero' line 1: longer than 4096 bytes: '" + zeros + "...'"},
        {report, "", "--state_report needs a file name"},
        {report, missingDirectory,
         "--state_report '" + missingDirectory + "': the directory '" + (directory / "nowhere").string() +
             "' does not exist"},
        {report, directory.string(), "--state_report '" + directory.string() + "' is a directory"},
        {csv, "", "--benchmark_csv needs a file name"},
        {record, "", "--record_input needs a file name"},
        {record, directory.string(), "--record_input '" + directory.string() + "' is a directory"},
        {recordAndReplay, "session.txt", "--record_input 'session.txt' cannot be combined with --input_script"},
        {measuredScreen, "options", "--front_end 'options' is not ready, menu or playing"},
        {measuredScreen, "Menu", "--front_end 'Menu' is not ready, menu or playing"},
        {measuredScreen, "", "--front_end '' is not ready, menu or playing"},
        {unmeasuredScreen, "menu", "--front_end 'menu' needs --benchmark or --benchmark_csv"},
    };
    for (const Case& c : cases) {
        // Starts from default options for each case, so a message cannot come from a value left by
        // the case before.
        CommandLineOptions options;
        c.set(options, c.value);
        RunOptions run;
        EXPECT_EQ(checkRunOptions(options, run), c.message) << c.value;
    }
}

// A folder on the way that the player may not search is named as such, not as missing.
TEST_F(RunOptionsTest, AnOutputInAFolderThatCannotBeSearchedNamesThePermissionFault)
{
    if (::geteuid() == 0) GTEST_SKIP() << "runs as root, which searches every folder: no permission fault to see";
    const fs::path locked = directory / "locked";
    fs::create_directories(locked / "inner");
    // Without permission to search "locked", looking up "inner" fails with a permission error
    // although it exists. The message has to tell that apart from a missing directory.
    fs::permissions(locked, fs::perms::none);
    const std::string path = (locked / "inner" / "report.json").string();
    CommandLineOptions options;
    options.setStateReport = true;
    options.stateReportPath = path;
    RunOptions run;
    const std::string message = checkRunOptions(options, run);
    // Restored before the result is checked, so that the temporary directory can be cleared away
    // whether or not the expectation holds.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(message, "--state_report '" + path + "': the directory '" + (locked / "inner").string() +
                           "' cannot be read (Permission denied)");
}

// A replay of a recording that was cut short (the game killed, the disk full) says so in one warning naming the last
// whole frame it holds, and plays as far as it goes. A whole recording, a recording of the time before the end
// line and a script written by hand say nothing.
TEST_F(RunOptionsTest, AReplayOfARecordingCutShortSaysSoInOneWarning)
{
    // Turns each newline into a carriage return and a newline, and leaves the other characters as
    // they are.
    const auto withCrlf = [](const std::string& text) {
        std::string crlf;
        for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return crlf;
    };
    const std::string header = std::string(recordingHeader) + "\n";
    // Frames 1 and 2 have their frame_time lines, while frame 3 has a key and no time. The last
    // whole frame is therefore 2 wherever this text is cut off from its end line.
    const std::string frames = "1 frame_time 16\n2 key press W\n2 frame_time 16\n3 key release W\n";
    const std::string endLine = "# end of the recording\n";
    struct Case {
        const char* label;
        std::string text;
        std::string warning;  // without the source tail; empty for none
    };
    const std::string cut = "is a recording cut short (its end line is missing): ";
    // Two things make a recording cut short: the first line is the exact recording header, and the
    // end line is not the last line that counts. Blank lines after the end line do not matter, but
    // events after it do. The older header has another text, so files with it pass for scripts
    // written by hand, as does a script in which the header appears further down.
    const std::vector<Case> cases = {
        {"whole recording", header + frames + endLine, ""},
        {"whole recording with a blank line after the end", header + frames + endLine + "\n", ""},
        {"cut within a frame", header + frames, cut + "its last whole frame is 2"},
        {"cut after a frame", header + "1 frame_time 16\n", cut + "its last whole frame is 1"},
        {"cut before any frame", header, cut + "it holds no whole frame"},
        {"lines after the end line", header + endLine + frames, cut + "its last whole frame is 2"},
        {"recording from before the end line",
         "# input recorded from a live session; replay it with --input_script\n" + frames, ""},
        {"script written by hand", frames, ""},
        {"the header further down is a comment", "1 key press A\n" + header + frames, ""},
        // A last line without its newline was cut while it was written, whatever it holds: not read as whole.
        {"a last line without its newline", header + "1 frame_time 16\n2 frame_time 1",
         cut + "its last whole frame is 1"},
        {"the end line without its newline", header + frames + "# end of the recording",
         cut + "its last whole frame is 2"},
        // A carriage return before each newline is part of the line end; spaces after the end line leave it whole.
        {"whole recording with CRLF line ends", withCrlf(header + frames + endLine), ""},
        {"cut recording with CRLF line ends", withCrlf(header + frames), cut + "its last whole frame is 2"},
        {"the end line with a trailing space", header + frames + "# end of the recording \t\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path path = directory / "replay.rec";
        // Opening for writing empties the file of the case before. The temporary stream closes at
        // the end of the statement, so the text is on disk before the check reads it.
        std::ofstream(path) << c.text;
        CommandLineOptions options;
        options.setInputScript = true;
        options.inputScriptPath = path.string();
        RunOptions run;
        CapturedConsole console;
        // A recording cut short is still accepted: the result is empty, and the news goes to the
        // console as a warning.
        EXPECT_EQ(checkRunOptions(options, run), "");
        std::vector<std::string> warnings;
        std::istringstream lines(console.text());
        // Cuts off the tail from " (in " on, which names the place in the source and would change
        // with unrelated edits. Collecting one entry per line also shows if a warning came twice.
        for (std::string line; std::getline(lines, line);) warnings.push_back(line.substr(0, line.rfind(" (in ")));
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << console.text();
        } else {
            EXPECT_EQ(warnings,
                      std::vector<std::string>{"WARNING: --input_script '" + path.string() + "' " + c.warning});
        }
        EXPECT_TRUE(run.scripted) << "the recording still replays";
        // Read whole from a pipe or a device, the script tells the same.
        std::istringstream stream(c.text);
        // Parses the same text from memory, so the verdict is checked for the stream parser as
        // well as for the path through the options.
        EXPECT_EQ(parseInputScript(stream).cutShort, !c.warning.empty());
    }
}

// The cut last line of a recording plays no part: the frame it would have timed is not timed by it.
TEST(InputScriptReading, TheCutLastLineOfARecordingIsNotAnEvent)
{
    // "2 frame_time 1" would be a valid line, but it may be the start of "2 frame_time 16". With
    // the recording header on top, a last line without its newline is dropped for that reason.
    std::istringstream cut(std::string(recordingHeader) + "\n1 frame_time 16\n2 frame_time 1");
    const InputScriptParse parse = parseInputScript(cut);
    ASSERT_TRUE(parse.ok()) << parse.error;
    ASSERT_EQ(parse.events.size(), 1u);
    EXPECT_EQ(parse.events[0].frame, 1);
    EXPECT_EQ(parse.lastWholeFrame, 1);
    // A script written by hand is no recording: its last line counts without a newline.
    std::istringstream byHand("1 frame_time 16\n2 frame_time 1");
    EXPECT_EQ(parseInputScript(byHand).events.size(), 2u);
}

// A script file that was checked and then swapped for a FIFO (or removed) before it plays: its events end there
// with one warning naming it and why, and the feeder never waits for a writer.
TEST_F(RunOptionsTest, AScriptSwappedAfterItsCheckEndsItsEventsWithOneWarning)
{
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    // The feeder needs a window but nothing is drawn in it, so no graphics context is created, and
    // the hint below keeps the window off the screen.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(64, 64, "script", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const fs::path path = directory / "script.txt";
    // The file has already been removed when a swap runs. The first one puts a FIFO in the free
    // place, the second does nothing and so leaves the path missing. The ASSERT inside the lambda
    // returns from the lambda alone, not from the test.
    const std::vector<std::pair<std::string, std::function<void()>>> swaps = {
        {"it is a FIFO, not a regular file", [&path] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"No such file or directory", [] {}},
    };
    for (const auto& [reason, swap] : swaps) {
        SCOPED_TRACE(reason);
        std::ofstream(path) << "1 key press W\n";
        CommandLineOptions options;
        options.setInputScript = true;
        options.inputScriptPath = path.string();
        RunOptions run;
        // Passes while the path is still a regular file. The run keeps just the path, so the
        // feeder has to open it again later and can find something else there.
        ASSERT_EQ(checkRunOptions(options, run), "");
        fs::remove(path);
        swap();
        CapturedConsole console;
        {
            ScriptFeeder feeder(window, run.scriptPath);
            // An ordinary blocking open of a FIFO for reading waits until someone opens it for
            // writing. Nobody does here, so a feeder that opened it that way would hang the test.
            // feed still returns true although there are no events to give.
            EXPECT_TRUE(feeder.feed(1));
        }
        // Compares the whole console text up to the last source tail. A second warning would leave
        // extra text in front of that tail and fail the comparison.
        EXPECT_EQ(console.text().substr(0, console.text().rfind(" (in ")), "WARNING: --input_script '" + path.string() +
                                                                               "' cannot be read: " + reason +
                                                                               "; its events end here");
        fs::remove(path);
    }
    // The window has to go before glfwTerminate, which ends the library and destroys the windows
    // that are left.
    glfwDestroyWindow(window);
    glfwTerminate();
}

TEST(FrameStatistics, PercentilesInterpolateBetweenRanks)
{
    // The rank of a percentile p among n sorted samples is p * (n - 1), with the value
    // interpolated between its neighbours. For 1, 2, 3, 4 and p = 0.5 the rank is 1.5, halfway
    // between 2 and 3, so 2.5. No samples give 0, one sample gives itself, and a p above 1 gives
    // the largest sample.
    EXPECT_EQ(percentile({}, 0.5), 0.0);
    EXPECT_EQ(percentile({7.0}, 0.99), 7.0);
    EXPECT_DOUBLE_EQ(percentile({4.0, 1.0, 3.0, 2.0}, 0.5), 2.5);
    EXPECT_DOUBLE_EQ(percentile({1.0, 2.0, 3.0, 4.0, 5.0}, 0.5), 3.0);
    EXPECT_DOUBLE_EQ(percentile({10.0, 20.0}, 0.95), 19.5);
    EXPECT_DOUBLE_EQ(percentile({10.0, 20.0}, 2.0), 20.0);

    std::vector<double> samples;
    // Filled from 100 down to 1, so a summary that forgot to sort would show a minimum of 100.
    for (int i = 100; i >= 1; --i) samples.push_back(i);
    const DurationSummary summary = summarizeDurations(samples);
    EXPECT_EQ(summary.count, 100u);
    EXPECT_EQ(summary.min, 1.0);
    EXPECT_EQ(summary.max, 100.0);
    EXPECT_DOUBLE_EQ(summary.median, 50.5);
    // Rank 0.95 * 99 = 94.05 counted from 0 falls just past the value 95, hence 95.05. In the same
    // way p99 has rank 98.01 and gives 99.01.
    EXPECT_DOUBLE_EQ(summary.p95, 95.05);
    EXPECT_DOUBLE_EQ(summary.p99, 99.01);
    EXPECT_DOUBLE_EQ(summary.mean, 50.5);
}

TEST(Benchmark, WarmupFramesAreLeftOutOfTheSummaryButKeptInTheFile)
{
    // The values fit a quarter of the frame count, rounded down and held to 30: 12 gives 3, 1
    // gives 0, and 1000 gives 30 rather than 250. A count of 0 stands for a run without a limit
    // and gets the full 30.
    EXPECT_EQ(benchmarkWarmupFrames(0), 30);
    EXPECT_EQ(benchmarkWarmupFrames(1000), 30);
    EXPECT_EQ(benchmarkWarmupFrames(12), 3);
    EXPECT_EQ(benchmarkWarmupFrames(1), 0);

    BenchmarkRecorder recorder(2);
    recorder.addFrame(500.0, FramePhaseTimes{9.0, 9.0, 9.0});  // warm-up: slow first frames
    recorder.addFrame(400.0, FramePhaseTimes{9.0, 9.0, 9.0});
    // The fourth value is the sound time. The warm-up frames leave it out, so it keeps its default
    // there.
    recorder.addFrame(10.0, FramePhaseTimes{0.1, 0.2, 0.3, 0.01});
    recorder.addFrame(30.0, FramePhaseTimes{0.3, 0.2, 0.1, 0.03});
    const std::vector<std::string> lines =
        recorder.summaryLines(StartupPhaseTimes{100.0, 200.0, 30.0, 400.0, 5.0, 12.0});
    // The measured frames took 10 and 30 ms. The median is 20, p95 is 10 + 0.95 * 20 = 29, and p99
    // is 29.8. The frame rate is 1000 / 20 = 50. The CPU totals of the two frames are 0.61 and
    // 0.63 ms, so both median and mean are 0.62. The startup total is the sum of the six phases,
    // 747.
    const std::vector<std::string> expected = {
        "benchmark frames 2 warmup 2",
        "benchmark frame_ms min 10.000 median 20.000 p95 29.000 p99 29.800 max 30.000 mean 20.000",
        "benchmark fps 50.00",
        "benchmark cpu_ms_median update 0.200 upload 0.200 record 0.200 sound 0.020 total 0.620",
        "benchmark cpu_ms_mean sound 0.0200 total 0.6200",
        "benchmark startup_ms window_and_device 100.0 pipelines 200.0 textures_and_noise 30.0 lightmap_bake 400.0 "
        "scene_objects 5.0 sound 12.0 total 747.0",
    };
    EXPECT_EQ(lines, expected);

    std::ostringstream csv;
    recorder.writeCsv(csv);
    // Frames are numbered from 1 with the warm-up included, and the second column marks warm-up
    // frames with 1. Sound is not among the columns, although the summary reports it.
    EXPECT_EQ(csv.str(), "frame,warmup,frame_ms,update_ms,upload_ms,record_ms\n"
                         "1,1,500.0000,9.0000,9.0000,9.0000\n"
                         "2,1,400.0000,9.0000,9.0000,9.0000\n"
                         "3,0,10.0000,0.1000,0.2000,0.3000\n"
                         "4,0,30.0000,0.3000,0.2000,0.1000\n");

    // A run shorter than its warm-up summarises nothing rather than the warm-up frames.
    BenchmarkRecorder shortRun(5);
    shortRun.addFrame(100.0, FramePhaseTimes{});
    // The warm-up count is the number of frames actually left out, 1, and not the 5 asked for. The
    // first line must still be produced when there is nothing to summarise.
    EXPECT_EQ(shortRun.summaryLines(StartupPhaseTimes{})[0], "benchmark frames 0 warmup 1");
}

// A frame's clock leaves out time it is told to discount (the loop's wait while the window shows nothing), and
// goes on measuring from there.
TEST(Benchmark, DiscountedTimeIsLeftOutOfTheStopwatch)
{
    Stopwatch clock;
    clock.discountMs(60'000.0);
    // Right after the discount the clock stands near -60000 ms. Testing against -59000 leaves a
    // second for a slow machine. The negative value is kept and not raised to 0.
    EXPECT_LT(clock.elapsedMs(), -59'000.0);
    // Takes the time since the last lap, discount included, and starts a new lap at this moment.
    const double lap = clock.lapMs();
    EXPECT_LT(lap, -59'000.0);
    // The next lap starts from the real clock again: the discount is spent once.
    EXPECT_GE(clock.lapMs(), 0.0);
    // A value near 60 seconds here would mean that the lap had given the discounted time back as
    // measured time.
    EXPECT_LT(clock.elapsedMs(), 60'000.0);
}

TEST(StateReport, FormatsEveryFieldWithExactFloats)
{
    // Each field gets a value of its own kind that is easy to find in the text. The game state has
    // no field here: the formatter derives it from playerHit and allEnemiesInactive, so setting
    // playerHit below makes it "lost".
    StateReport report;
    report.frames = 42;
    report.cameraMode = 2;
    report.playerPosition = {5.0f, 0.5f, -1.25f};
    report.playerVelocity = {0.1f, 0.0f, -1.0e-7f};
    report.playerState = "jump";
    report.bulletPosition = {50.0f, -52.5f, 50.0f};
    report.targets = {{{-23.0f, 0.5f, -23.0f}, true}, {{1.0f, 2.0f, 3.0f}, false}};
    report.playerHit = true;
    report.liveParticles = 15;
    report.shotsFired = 3;
    report.cameraPosition = {0.0f, 2.5f, 6.0f};
    report.cameraYaw = -28.0f;
    report.cameraPitch = 0.1f;
    // Floats are written with up to nine significant digits, which is enough to restore any float
    // exactly. That is why 0.1f appears as 0.100000001, while values a float holds exactly, such
    // as -1.25, stay short.
    EXPECT_EQ(formatStateReport(report),
              "{\n"
              "  \"frames\": 42,\n"
              "  \"cameraMode\": 2,\n"
              "  \"gameState\": \"lost\",\n"
              "  \"player\": {\n"
              "    \"position\": [5, 0.5, -1.25],\n"
              "    \"velocity\": [0.100000001, 0, -1.00000001e-07],\n"
              "    \"state\": \"jump\"\n"
              "  },\n"
              "  \"bullet\": {\"position\": [50, -52.5, 50]},\n"
              "  \"targets\": [\n"
              "    {\"position\": [-23, 0.5, -23], \"active\": true},\n"
              "    {\"position\": [1, 2, 3], \"active\": false}\n"
              "  ],\n"
              "  \"playerHit\": true,\n"
              "  \"allEnemiesInactive\": false,\n"
              "  \"liveParticles\": 15,\n"
              "  \"shotsFired\": 3,\n"
              "  \"camera\": {\"position\": [0, 2.5, 6], \"yaw\": -28, \"pitch\": 0.100000001}\n"
              "}\n");
    // An empty list is written as [] on one line, and not as an opening and a closing bracket on
    // lines of their own.
    report.targets.clear();
    // JSON has no way to write NaN, so such a coordinate becomes null, and the report stays
    // readable for a JSON parser. The other two coordinates are kept.
    report.playerPosition.x = std::numeric_limits<float>::quiet_NaN();
    const std::string text = formatStateReport(report);
    EXPECT_NE(text.find("\"position\": [null, 0.5, -1.25]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"targets\": [],\n"), std::string::npos) << text;
}

TEST(StateReport, NamesTheGameStateFromItsTwoFlags)
{
    struct Case {
        bool playerHit;
        bool allEnemiesInactive;
        const char* name;
    };
    // Both flags cannot be reached together in play; a lost game stays lost whatever the targets do.
    const Case cases[] = {
        {false, false, "playing"}, {true, false, "lost"}, {false, true, "cleared"}, {true, true, "lost"}};
    for (const Case& c : cases) {
        // EXPECT_STREQ compares the characters. EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(gameStateName(c.playerHit, c.allEnemiesInactive), c.name) << c.playerHit << c.allEnemiesInactive;
        StateReport report;
        report.playerHit = c.playerHit;
        report.allEnemiesInactive = c.allEnemiesInactive;
        // The indent and the trailing comma are part of the text searched for, which ties the
        // match to the line of the report that holds the game state. This checks that the
        // formatter uses the same naming as gameStateName.
        const std::string line = "  \"gameState\": \"" + std::string(c.name) + "\",\n";
        EXPECT_NE(formatStateReport(report).find(line), std::string::npos);
    }
}

}  // namespace
