// Settings files: INI parse rules and getter conversions on snippets in a temporary tree, the load failure
// line, and the shipped defaults.
#include "FoundationTestSupport.h"
#include "TestPaths.h"

#include "PathUtils.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using foundation_test::CapturedOutput;
using foundation_test::TemporaryDirectory;

namespace {

// Writes INI snippets to disk, loads them through SettingsFile and checks what the getters,
// parseStatus() and the console report. A relative name goes through the asset walk, which the
// fixture starts at its temporary tree; absolute names and atPath() go straight to the bounded
// reader. The order matters: the start directory is set first, then the file is written, then
// std::cout is captured, and only then is the SettingsFile constructed, since loading and its
// messages happen in the constructor. Most tests are tables run through one loop, with the case's
// label or name in the trace. The last test loads the shipped files instead.
constexpr const char* snippetName = "assets/settings/snippet.ini";

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The marker makes the tree's root the last directory of the walk, so a name missing from
        // the tree cannot be picked up from a directory above it.
        tree.writeFile("CMakeLists.txt");
        setAssetSearchStartDirectory(tree.path());
    }
    void TearDown() override { setAssetSearchStartDirectory({}); }

    // Writes over the same snippet file on each call and returns the settings read from it, so the
    // cases of a table can run one after another. It fails the test on console output other than
    // the repeated key warning. A snippet with an overlong line prints a warning of its own and
    // therefore has to be loaded without this helper.
    SettingsFile load(const std::string& contents) const
    {
        tree.writeFile(snippetName, contents);
        // Must exist before settings, whose constructor does the printing.
        CapturedOutput quiet;
        SettingsFile settings(snippetName);
        // A key given twice is named in a warning of its own (tested with the game's settings); nothing else.
        std::string unexpected;
        std::istringstream console(quiet.text());
        for (std::string line; std::getline(console, line);) {
            if (line.find("more than once; the last value counts") == std::string::npos) unexpected += line + "\n";
        }
        EXPECT_EQ(unexpected, "") << "a readable file must load without a message";
        return settings;
    }

    TemporaryDirectory tree;
};

// One table row: the INI text, the key to ask for, the default handed to the getter and the result
// wanted. Where a value should be read, the default differs from it, so falling back by mistake
// cannot pass. ParseStatusNamesTheFirstBadLine uses only label, ini and expected.
template <typename T>
struct GetterCase {
    const char* label;
    std::string ini;
    std::string section;
    std::string key;
    T defaultValue;
    T expected;
};

TEST_F(SettingsFileTest, StringsFollowTheParseRules)
{
    // Eleven characters more than the 49 that are kept; the last case asks for the cut name and
    // must find the key.
    const std::string longSection(60, 's');
    // An indented line is not a continuation: "  second" has no separator and is dropped as a bad
    // line, and the indented k after it replaces "first". Bad lines print nothing, or load() would
    // fail; they show up in parseStatus() alone. In the 199 character cases "k=" takes 2 and the
    // value 197.
    const std::vector<GetterCase<std::string>> cases = {
        {"trimmed value", "[window]\ntitle =  TALDOR 2023  \n", "window", "title", "d", "TALDOR 2023"},
        {"sections and keys ignore case", "[WinDow]\nTiTle=abc\n", "WINDOW", "title", "d", "abc"},
        {"absent key", "[window]\ntitle=abc\n", "window", "width", "d", "d"},
        {"absent section", "[window]\ntitle=abc\n", "camera", "title", "d", "d"},
        {"colon separator", "[s]\nk: v\n", "s", "k", "d", "v"},
        {"comment lines", "[s]\n;k=1\n#k=2\n", "s", "k", "d", "d"},
        {"indented comment line", "[s]\nk=v\n   ; k=1\n", "s", "k", "d", "v"},
        {"inline comment after white space", "[s]\nk = v ; note\n", "s", "k", "d", "v"},
        {"semicolon without white space stays", "[s]\nk = v;note\n", "s", "k", "d", "v;note"},
        {"hash is no inline comment", "[s]\nk = v # note\n", "s", "k", "d", "v # note"},
        {"byte-order mark skipped", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "d", "v"},
        {"indented lines are lines of their own", "[s]\nk = first\n  second\n\tk = third\n", "s", "k", "d", "third"},
        {"duplicated keys keep the last value", "[s]\nk=a\nK=b\n", "s", "k", "d", "b"},
        {"reopened section keeps the last value too", "[s]\nk=a\n[t]\nk=x\n[s]\nk=b\n", "s", "k", "d", "b"},
        {"key before any section", "k=v\n[s]\nk=w\n", "", "k", "d", "v"},
        {"bad line skipped", "[s]\nnot a pair\nk=v\n", "s", "k", "d", "v"},
        {"empty value is a value", "[s]\nk=\n", "s", "k", "d", ""},
        {"line of 199 characters read whole", "[s]\nk=" + std::string(197, 'a') + "\nj=v\n", "s", "k", "d",
         std::string(197, 'a')},
        {"line of 199 characters at the end without a newline", "[s]\nk=" + std::string(197, 'a'), "s", "k", "d",
         std::string(197, 'a')},
        {"section names cut to 49 characters", "[" + longSection + "]\nk=v\n", std::string(49, 's'), "k", "d", "v"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const SettingsFile settings = load(testCase.ini);
        EXPECT_EQ(settings.getString(testCase.section, testCase.key, testCase.defaultValue), testCase.expected);
    }
}

TEST_F(SettingsFileTest, ParseStatusNamesTheFirstBadLine)
{
    const std::vector<GetterCase<int>> cases = {
        {"clean file", "; settings\n[s]\nk=v\n\n", "", "", 0, 0},
        {"bad line", "[s]\nk=v\nnot a pair\nalso bad\n", "", "", 0, 3},
        {"unclosed section", "[s\nk=v\n", "", "", 0, 1},
        {"a long line counts as one line", "[s]\n;" + std::string(250, 'a') + "\nk=v\nnot a pair\n", "", "", 0, 4},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        CapturedOutput quiet;
        // Written and loaded without load(), which would reject the warning about the long line.
        tree.writeFile(snippetName, testCase.ini);
        EXPECT_EQ(SettingsFile(snippetName).parseStatus(), testCase.expected);
    }
}

// A line longer than the parser's line (199 bytes without its newline) is skipped whole, with one warning naming
// the file and the line: never split, so that no tail of it (of a comment, of a long title) is read as a line.
TEST_F(SettingsFileTest, ALineLongerThanTheLimitIsSkippedWholeWithOneWarning)
{
    // The key is looked up in the section "window", whichever line of the snippet is the long one.
    struct Case {
        const char* label;
        std::string ini;
        std::string key;
        std::string expected;  // the key's value; "d" for the default
        int warnedLine;        // 0 for no warning
    };
    const std::string tooLong = "longer than 199 bytes; the line is skipped";
    // "title = " takes 8 bytes, so 191 more make 199, which is read, and 192 make 200, which is
    // skipped. In the first case "; " and 197 zeros fill exactly 199 bytes: a reader that split
    // there would take " width = 300" for a setting. In the last case the line has 1 + 150 + 1 +
    // 60 = 212 bytes and is too long, although its text before the zero byte has only 151.
    const std::vector<Case> cases = {
        {"tail of a long comment", "[window]\n; " + std::string(197, '0') + " width = 300\n", "width", "d", 2},
        {"long title", "[window]\ntitle = " + std::string(300, 't') + "\nwidth = 640\n", "title", "d", 2},
        {"the line after it is read", "[window]\ntitle = " + std::string(300, 't') + "\nwidth = 640\n", "width", "640",
         2},
        {"long last line without a newline", "[window]\nwidth = 640\n;" + std::string(199, 'x'), "width", "640", 3},
        {"indentation is not counted", "[window]\n    title = " + std::string(191, 't') + "\n", "title",
         std::string(191, 't'), 0},
        {"199 bytes exactly", "[window]\ntitle = " + std::string(191, 't') + "\n", "title", std::string(191, 't'), 0},
        // The carriage return of a CRLF line end is the line end's, not the line's.
        {"199 bytes and a CRLF line end", "[window]\r\ntitle = " + std::string(191, 't') + "\r\n", "title",
         std::string(191, 't'), 0},
        {"200 bytes and a CRLF line end", "[window]\r\ntitle = " + std::string(192, 't') + "\r\n", "title", "d", 2},
        {"200 bytes", "[window]\ntitle = " + std::string(192, 't') + "\n", "title", "d", 2},
        // A byte-order mark is not the first line's.
        {"199 bytes after a byte-order mark", "\xEF\xBB\xBF;" + std::string(198, 'x') + "\n[window]\nwidth = 640\n",
         "width", "640", 0},
        {"200 bytes after a byte-order mark", "\xEF\xBB\xBF;" + std::string(199, 'x') + "\n[window]\nwidth = 640\n",
         "width", "640", 1},
        {"a zero byte does not end the line",
         "[window]\n;" + std::string(150, 'x') + std::string(1, '\0') + std::string(60, 'y') + "\nwidth = 640\n",
         "width", "640", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tree.writeFile(snippetName, c.ini);
        CapturedOutput output;
        const SettingsFile settings(snippetName);
        // Skipping an overlong line is not a parse error: it is told by the warning, and the
        // status stays 0.
        EXPECT_EQ(settings.parseStatus(), 0);
        EXPECT_EQ(settings.getString("window", c.key, "d"), c.expected);
        std::vector<std::string> lines;
        for (const std::string& line : output.lines()) lines.push_back(foundation_test::withoutSourceTail(line));
        if (c.warnedLine == 0) {
            EXPECT_TRUE(lines.empty()) << output.text();
        } else {
            // Comparing the whole list also proves that nothing was printed besides this one
            // warning.
            EXPECT_EQ(lines, std::vector<std::string>{"WARNING: Settings file '" + std::string(snippetName) +
                                                      "' line " + std::to_string(c.warnedLine) + " is " + tooLong});
        }
    }
}

// Lines about the reader's buffer in length (maxSettingsLineBytes, without the line end), ended by a newline, a
// carriage return and a newline, or the end of the file: each read whole within the buffer or skipped whole, the
// line after it read either way. The sanitized build sees the buffer: a byte written past it fails there.
TEST_F(SettingsFileTest, ALineOfTheBuffersLengthIsReadWithinIt)
{
    struct Case {
        std::size_t length;  // the line's bytes before its line end
        std::string end;     // "" for the end of the file
        bool read;
    };
    const std::size_t full = maxSettingsLineBytes;
    // Only the last carriage return before the newline belongs to the line end. With "\r\r\n" the
    // first one counts towards the line, so 198 bytes become 199 and are read, while 199 become
    // 200 and are skipped.
    const std::vector<Case> cases = {
        {full - 1, "\n", true}, {full, "\n", true},         {full + 1, "\n", false}, {full - 1, "\r\n", true},
        {full, "\r\n", true},   {full + 1, "\r\n", false},  {full - 1, "", true},    {full, "", true},
        {full + 1, "", false},  {full - 1, "\r\r\n", true}, {full, "\r\r\n", false}, {full + 100, "\r\n", false},
    };
    const std::string key = "title = ";
    for (const Case& c : cases) {
        std::string lineEnd;
        for (const char ch : c.end) lineEnd += ch == '\r' ? "CR" : "LF";
        SCOPED_TRACE(std::to_string(c.length) + " bytes, then " + (c.end.empty() ? "the end of the file" : lineEnd));
        // The line's text holds a carriage return of its own when one more comes before its line end.
        const std::size_t ownReturns = c.end == "\r\r\n" ? 1 : 0;
        // For 199 bytes and no return of its own, the value is 199 - 8 = 191 characters.
        const std::string value(c.length - key.size() - ownReturns, 't');
        const std::string line = key + value + std::string(ownReturns, '\r');
        // The case means nothing unless the line has exactly this length, so that is checked
        // before the file is written.
        ASSERT_EQ(line.size(), c.length);
        // The tested line is the third, the number the warning has to name. The width before it
        // and the height after it show that its neighbours survive whether it is read or skipped.
        std::string ini = "[window]\r\nwidth = 320\r\n" + line + c.end;
        // Without a line end there can be no next line; the text would run on into the title.
        if (!c.end.empty()) ini += "height = 240" + c.end;
        tree.writeFile(snippetName, ini);
        CapturedOutput output;
        const SettingsFile settings(snippetName);
        EXPECT_EQ(settings.parseStatus(), 0);
        EXPECT_EQ(settings.getString("window", "width", "d"), "320");
        // The expected value has no carriage returns, so those left at the end of a line that is
        // read must be trimmed off.
        EXPECT_EQ(settings.getString("window", "title", "d"), c.read ? value : "d");
        if (!c.end.empty()) {
            EXPECT_EQ(settings.getString("window", "height", "d"), "240");
        }
        std::vector<std::string> lines;
        for (const std::string& printed : output.lines()) lines.push_back(foundation_test::withoutSourceTail(printed));
        // The limit is spelled out here as 199, so a change of maxSettingsLineBytes needs this
        // text changed with it.
        const std::vector<std::string> warned{"WARNING: Settings file '" + std::string(snippetName) +
                                              "' line 3 is longer than 199 bytes; the line is skipped"};
        EXPECT_EQ(lines, c.read ? std::vector<std::string>{} : warned);
    }
}

TEST_F(SettingsFileTest, IntegersConvertWithBaseZero)
{
    // The prefix picks the base: 0x20 is 2 * 16 = 32 and 010 is 8, so a leading zero in a settings
    // file changes the value. Digits at the start are enough, and what follows them is ignored;
    // with no digits at all the default 7 stays. Both ends of the 32-bit range are still accepted,
    // and one step beyond either end gives the default. 0x100000000 would wrap to 0 if it were
    // only cut to 32 bits.
    const std::vector<GetterCase<int32_t>> cases = {
        {"decimal", "[w]\nv=1024\n", "w", "v", 7, 1024},
        {"negative", "[w]\nv=-5\n", "w", "v", 7, -5},
        {"hexadecimal", "[w]\nv=0x20\n", "w", "v", 7, 32},
        {"octal", "[w]\nv=010\n", "w", "v", 7, 8},
        {"trailing text ignored", "[w]\nv=1024px\n", "w", "v", 7, 1024},
        {"no digits", "[w]\nv=px\n", "w", "v", 7, 7},
        {"empty", "[w]\nv=\n", "w", "v", 7, 7},
        {"real text stops at the point", "[w]\nv=2.9\n", "w", "v", 7, 2},
        {"absent", "[w]\n", "w", "v", 7, 7},
        {"largest 32-bit value", "[w]\nv=2147483647\n", "w", "v", 7, 2147483647},
        {"smallest 32-bit value", "[w]\nv=-0x80000000\n", "w", "v", 7, INT32_MIN},
        // Values beyond 32 bits keep the default rather than wrapping (4294968096 would wrap to 800).
        {"beyond 32 bits", "[w]\nv=4294968096\n", "w", "v", 7, 7},
        {"just beyond 32 bits", "[w]\nv=2147483648\n", "w", "v", 7, 7},
        {"just below 32 bits", "[w]\nv=-2147483649\n", "w", "v", 7, 7},
        {"beyond 64 bits", "[w]\nv=99999999999999999999999\n", "w", "v", 7, 7},
        {"hexadecimal beyond 32 bits", "[w]\nv=0x100000000\n", "w", "v", 7, 7},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(load(testCase.ini).getInteger(testCase.section, testCase.key, testCase.defaultValue),
                  testCase.expected);
    }
}

TEST_F(SettingsFileTest, RealsConvertDecimalOrHexadecimal)
{
    // Underflow and overflow are treated differently: 1e-400 is too small for a double and reads
    // as 0, while 1e309 is too large and gives the default. C conversions can report both as a
    // range error, so that error alone must not decide. 0x1p3 is 1 * 2^3 = 8. The nan and infinity
    // spellings vary in case, sign and suffix, since each of them would convert without complaint.
    const std::vector<GetterCase<double>> cases = {
        {"decimal", "[c]\nv=0.1\n", "c", "v", -1.0, 0.1},
        {"exponent", "[c]\nv=1e2\n", "c", "v", -1.0, 100.0},
        {"hexadecimal", "[c]\nv=0x1p3\n", "c", "v", -1.0, 8.0},
        {"trailing text ignored", "[c]\nv=60deg\n", "c", "v", -1.0, 60.0},
        {"nothing numeric", "[c]\nv=wide\n", "c", "v", -1.0, -1.0},
        {"absent", "[c]\n", "c", "v", -1.0, -1.0},
        {"largest double", "[c]\nv=1.7976931348623157e308\n", "c", "v", -1.0, 1.7976931348623157e308},
        {"underflow reads as zero", "[c]\nv=1e-400\n", "c", "v", -1.0, 0.0},
        // Not finite: the default, since nan or infinity would reach every matrix built from the value.
        {"nan", "[c]\nv=nan\n", "c", "v", -1.0, -1.0},
        {"negative nan", "[c]\nv=-NaN(123)\n", "c", "v", -1.0, -1.0},
        {"inf", "[c]\nv=inf\n", "c", "v", -1.0, -1.0},
        {"negative infinity", "[c]\nv=-Infinity\n", "c", "v", -1.0, -1.0},
        {"overflow", "[c]\nv=1e309\n", "c", "v", -1.0, -1.0},
        {"negative overflow", "[c]\nv=-1e309\n", "c", "v", -1.0, -1.0},
        {"hexadecimal overflow", "[c]\nv=0x1p1024\n", "c", "v", -1.0, -1.0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_DOUBLE_EQ(load(testCase.ini).getReal(testCase.section, testCase.key, testCase.defaultValue),
                         testCase.expected);
    }
}

TEST_F(SettingsFileTest, FloatsKeepTheDefaultBeyondTheRangeOfAFloat)
{
    // 1e39 is an ordinary double, so a finite check on the double would let it through; the range
    // has to be checked again for float, which ends near 3.4028235e38.
    const std::vector<GetterCase<float>> cases = {
        {"ordinary", "[c]\nv=60\n", "c", "v", -1.0f, 60.0f},
        {"largest float", "[c]\nv=3.4028234e38\n", "c", "v", -1.0f, 3.4028234e38f},
        {"beyond a float", "[c]\nv=1e39\n", "c", "v", -1.0f, -1.0f},
        {"below a float", "[c]\nv=-1e39\n", "c", "v", -1.0f, -1.0f},
        {"not finite", "[c]\nv=nan\n", "c", "v", -1.0f, -1.0f},
        {"absent", "[c]\n", "c", "v", -1.0f, -1.0f},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(load(testCase.ini).getFloat(testCase.section, testCase.key, testCase.defaultValue),
                  testCase.expected);
    }
}

TEST_F(SettingsFileTest, BooleansKnowEightWordsAndKeepTheDefaultOtherwise)
{
    // Each of the eight words is paired with the opposite default, so its result can only come
    // from the word. Other text is tried with a default of false and of true, to show that the
    // default is handed back and not a fixed value. 2 is not taken as true just for being nonzero.
    const std::vector<GetterCase<bool>> cases = {
        {"Yes", "[w]\nv=Yes\n", "w", "v", false, true},
        {"TRUE", "[w]\nv=TRUE\n", "w", "v", false, true},
        {"on", "[w]\nv=on\n", "w", "v", false, true},
        {"1", "[w]\nv=1\n", "w", "v", false, true},
        {"No", "[w]\nv=No\n", "w", "v", true, false},
        {"false", "[w]\nv=false\n", "w", "v", true, false},
        {"OFF", "[w]\nv=OFF\n", "w", "v", true, false},
        {"0", "[w]\nv=0\n", "w", "v", true, false},
        {"maybe keeps false", "[w]\nv=maybe\n", "w", "v", false, false},
        {"maybe keeps true", "[w]\nv=maybe\n", "w", "v", true, true},
        {"2 is no boolean", "[w]\nv=2\n", "w", "v", true, true},
        {"absent", "[w]\n", "w", "v", true, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(load(testCase.ini).getBoolean(testCase.section, testCase.key, testCase.defaultValue),
                  testCase.expected);
    }
}

TEST_F(SettingsFileTest, UnloadableFilePrintsOneFailureLineAndGivesDefaults)
{
    // A directory with the right name exists here, so this load has to fail because it is no file,
    // not because nothing is there.
    tree.makeDirectory("assets/settings/directory.ini");
    const std::vector<std::string> names = {
        "assets/settings/missing.ini",
        "assets/settings/directory.ini",
        (tree.path() / "absolute-missing.ini").string(),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CapturedOutput output;
        const SettingsFile settings(name);
        // Compared in full, as this line carries no source tail. It names the file as the caller
        // wrote it, not a path the walk tried.
        EXPECT_EQ(output.text(), "ERROR: Failed to load '" + name + "'. Using default values instead.\n");
        // A negative status means that the file was not read, which keeps it apart from 0 for
        // clean and from the positive number of a bad line.
        EXPECT_LT(settings.parseStatus(), 0);
        EXPECT_EQ(settings.getString("window", "title", "TALDOR 2023"), "TALDOR 2023");
        EXPECT_EQ(settings.getInteger("window", "width", 800), 800);
        EXPECT_DOUBLE_EQ(settings.getReal("camera", "near", 0.1), 0.1);
        EXPECT_TRUE(settings.getBoolean("renderer", "depthtest", true));
    }
}

// Read from memory, a line holding a zero byte still ends its text there and the next line still counts,
// as when the parser read the file itself.
TEST_F(SettingsFileTest, ZeroByteEndsTheTextOfItsLineOnly)
{
    // The length is given because the literal holds a zero byte, at which the plain constructor
    // would stop: 4 bytes for "[s]", 9 for the line with the zero and 4 for "j=w", newlines
    // included, make 17.
    const SettingsFile settings = load(std::string("[s]\nk=v\0junk\nj=w\n", 17));
    EXPECT_EQ(settings.getString("s", "k", "d"), "v");
    EXPECT_EQ(settings.getString("s", "j", "d"), "w");
}

TEST_F(SettingsFileTest, FileLargerThanTheBoundCountsAsUnreadable)
{
    // The entry takes 21 bytes and newlines fill the rest. Blank lines are harmless to the parser,
    // so size alone decides whether the file loads.
    const std::string entry = "[window]\nwidth = 300\n";
    struct SizeCase {
        const char* label;
        std::string name;
        bool loads;
    };
    // The bound itself is still allowed. /dev/zero has no useful size to ask for beforehand, so
    // the limit has to be enforced on the bytes actually read.
    const std::vector<SizeCase> cases = {
        {"at the bound",
         tree.writeFile("at.ini", entry + std::string(maxSettingsFileBytes - entry.size(), '\n')).string(), true},
        {"one byte beyond",
         tree.writeFile("beyond.ini", entry + std::string(maxSettingsFileBytes - entry.size() + 1, '\n')).string(),
         false},
        // Never ends: must be refused after the bound, not read forever.
        {"endless device", "/dev/zero", false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.label);
        CapturedOutput output;
        const SettingsFile settings(c.name);
        // The entry stands at the very start, so a reader that merely cut the file at the bound
        // would still return 300. Getting 800 shows that the file is refused as a whole.
        EXPECT_EQ(settings.getInteger("window", "width", 800), c.loads ? 300 : 800);
        EXPECT_EQ(settings.parseStatus() >= 0, c.loads);
        EXPECT_EQ(output.text(),
                  c.loads ? "" : "ERROR: Failed to load '" + c.name + "'. Using default values instead.\n");
    }
}

TEST_F(SettingsFileTest, AbsoluteNameIsReadDirectly)
{
    const fs::path file = tree.writeFile("elsewhere/renderer.ini", "[renderer]\nwireframe = yes\n");
    CapturedOutput output;
    const SettingsFile settings(file.string());
    EXPECT_EQ(output.text(), "");
    EXPECT_TRUE(settings.getBoolean("renderer", "wireframe", false));
}

// A relative name that the walk does not find is taken from the working directory, with one LOG line; the walk
// keeps the first word, and an absolute name is read as it stands.
TEST_F(SettingsFileTest, NameNotFoundByTheWalkIsTakenFromTheWorkingDirectory)
{
    const TemporaryDirectory work;
    work.writeFile("cam.ini", "[camera]\nfov = 20\n");
    work.writeFile("both.ini", "[camera]\nfov = 30\n");
    // The same name with another value in each place: the walk's 40 must win over the 30 in the
    // working directory, and the second copy is not reported as a duplicate.
    tree.writeFile("both.ini", "[camera]\nfov = 40\n");
    tree.writeFile("walk.ini", "[camera]\nfov = 50\n");
    work.makeDirectory("folder.ini");
    const std::string absolute = work.writeFile("absolute.ini", "[camera]\nfov = 70\n").string();
    // The working directory is reported with symbolic links resolved, so the expected path has to
    // be resolved as well, in case the temporary directory is reached through a link.
    const std::string fromWork = fs::canonical(work.path()).string();
    struct Case {
        std::string name;
        float fov;
        std::string console;
    };
    // "./cam.ini" keeps its spelling in quotes, but the path after it is printed without the "./".
    // folder.ini is a directory in the working directory and counts as not found there too.
    const std::vector<Case> cases = {
        {"walk.ini", 50.0f, ""},
        {"cam.ini", 20.0f,
         "LOG:     Settings file 'cam.ini' read from the working directory: " + fromWork + "/cam.ini"},
        {"./cam.ini", 20.0f,
         "LOG:     Settings file './cam.ini' read from the working directory: " + fromWork + "/cam.ini"},
        {"both.ini", 40.0f, ""},
        {"nowhere.ini", 60.0f, "ERROR: Failed to load 'nowhere.ini'. Using default values instead."},
        {"folder.ini", 60.0f, "ERROR: Failed to load 'folder.ini'. Using default values instead."},
        {absolute, 70.0f, ""},
    };
    // The working directory belongs to the whole process. It is put back before work is destroyed,
    // and the loop uses only EXPECT checks, because an ASSERT would return early and leave the
    // process in a removed directory.
    const fs::path previous = fs::current_path();
    fs::current_path(work.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedOutput output;
        const SettingsFile settings(c.name);
        EXPECT_FLOAT_EQ(settings.getFloat("camera", "fov", 60.0f), c.fov);
        const std::vector<std::string> lines = output.lines();
        // The ERROR line has no tail and passes through withoutSourceTail unchanged, so one
        // comparison serves both kinds of message.
        EXPECT_EQ(lines.empty() ? "" : foundation_test::withoutSourceTail(lines.front()), c.console);
        EXPECT_LE(lines.size(), 1u);
    }
    fs::current_path(previous);
}

// A path chosen by the caller goes through the same bounded reader, and its failure line names the path.
TEST_F(SettingsFileTest, FileAtAPathSkipsTheLookupButNotTheBound)
{
    const std::string small = tree.writeFile("own/window.ini", "[window]\nwidth = 320\n").string();
    // The padding alone fills the bound, so the 21 bytes in front of it take the file over. The
    // width of 320 at its start must not be returned.
    const std::string large =
        tree.writeFile("own/large.ini", "[window]\nwidth = 320\n" + std::string(maxSettingsFileBytes, '\n')).string();
    {
        // The block ends this capture before the next one starts, so each text holds the messages
        // of its own load.
        CapturedOutput output;
        EXPECT_EQ(SettingsFile::atPath(small).getInteger("window", "width", 800), 320);
        EXPECT_EQ(output.text(), "");
    }
    CapturedOutput output;
    EXPECT_EQ(SettingsFile::atPath(large).getInteger("window", "width", 800), 800);
    EXPECT_EQ(output.text(), "ERROR: Failed to load '" + large + "'. Using default values instead.\n");
}

// The shipped files must carry exactly the values the game falls back to without them.
TEST(ShippedSettings, MatchTheBuiltInDefaults)
{
    // A plain TEST has no TearDown, so the start directory is cleared by hand, right after the
    // three loads and ahead of the checks. The objects already hold their values by then.
    setAssetSearchStartDirectory(testPath("TALDOR_SOURCE_DIR"));
    CapturedOutput output;
    const SettingsFile window("assets/settings/window.ini");
    const SettingsFile camera("assets/settings/camera_front.ini");
    const SettingsFile renderer("assets/settings/renderer_standard.ini");
    setAssetSearchStartDirectory({});
    // Silence means that all three files were found by the walk and loaded without a warning about
    // a repeated key or an overlong line.
    EXPECT_EQ(output.text(), "");

    for (const SettingsFile* file : {&window, &camera, &renderer}) {
        EXPECT_EQ(file->parseStatus(), 0);
    }
    // The defaults passed here and below are deliberately wrong, such as -1 for a size or true for
    // a flag that should be off. A key missing from a shipped file therefore fails the test and is
    // not covered up by its default.
    EXPECT_EQ(window.getInteger("window", "width", -1), 800);
    EXPECT_EQ(window.getInteger("window", "height", -1), 800);
    EXPECT_FALSE(window.getBoolean("window", "fullscreen", true));
    EXPECT_EQ(window.getString("window", "title", ""), "TALDOR 2023");
    EXPECT_DOUBLE_EQ(camera.getReal("camera", "fov", -1), 60.0);
    EXPECT_DOUBLE_EQ(camera.getReal("camera", "near", -1), 0.1);
    EXPECT_DOUBLE_EQ(camera.getReal("camera", "far", -1), 100.0);
    EXPECT_DOUBLE_EQ(camera.getReal("camera", "yaw", -1), 0.0);
    EXPECT_DOUBLE_EQ(camera.getReal("camera", "pitch", -1), 0.0);
    for (const char* flag : {"wireframe", "backface_culling", "normals", "texcoords"}) {
        EXPECT_FALSE(renderer.getBoolean("renderer", flag, true)) << flag;
    }
    EXPECT_TRUE(renderer.getBoolean("renderer", "depthtest", false));
}

}  // namespace
