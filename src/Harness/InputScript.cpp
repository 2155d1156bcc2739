// Scripted input: parsing of the event lines and the key names they use.
#include "InputScript.h"

#include "ConsoleText.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace {

// Keys named by a word; letters, digits and F1 to F12 are named by themselves.
constexpr std::pair<const char*, int> namedKeys[] = {
    {"SPACE", GLFW_KEY_SPACE},
    {"ESCAPE", GLFW_KEY_ESCAPE},
    {"ENTER", GLFW_KEY_ENTER},
    {"TAB", GLFW_KEY_TAB},
    {"LEFT_CONTROL", GLFW_KEY_LEFT_CONTROL},
    {"RIGHT_CONTROL", GLFW_KEY_RIGHT_CONTROL},
    {"LEFT_SHIFT", GLFW_KEY_LEFT_SHIFT},
    {"RIGHT_SHIFT", GLFW_KEY_RIGHT_SHIFT},
    {"LEFT_ALT", GLFW_KEY_LEFT_ALT},
    {"RIGHT_ALT", GLFW_KEY_RIGHT_ALT},
    {"LEFT", GLFW_KEY_LEFT},
    {"RIGHT", GLFW_KEY_RIGHT},
    {"UP", GLFW_KEY_UP},
    {"DOWN", GLFW_KEY_DOWN},
};

std::string upperCase(std::string_view text)
{
    // The result owns a copy of the text, so keyCodeFromName can match names in any case without
    // touching the caller's string.
    std::string result(text);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values
    // other than EOF, which a byte above 127 would be where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// Accepts a word only when std::from_chars uses it up: "12" gives 12, while "12x" stops at the x
// and is refused, as are "0", "+3" and a number too large for 64 bits.
bool parseFrameNumber(const std::string& word, int64_t& frame)
{
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, frame);
    return error == std::errc{} && stop == end && frame >= 1;
}

bool parseFiniteNumber(const std::string& word, double& value)
{
    // Needed because strtod on an empty text converts nothing and leaves stop at the start, which
    // is also the end here, so an empty word would otherwise pass as 0.
    if (word.empty()) return false;
    char* stop = nullptr;
    value = std::strtod(word.c_str(), &stop);
    // Comparing stop with the end refuses trailing text such as "1.5px"; isfinite refuses "inf"
    // and "nan", which strtod reads as numbers, and overflowing input such as "1e999".
    return stop == word.c_str() + word.size() && std::isfinite(value);
}

// Both bounds belong to the range. The callers run parseFiniteNumber first, so the value is finite
// here.
bool withinScriptRange(double value)
{
    return std::abs(value) <= maximumScriptNumber;
}

// The wording of maximumScriptNumber for error messages; it is not derived from the constant, so
// the two have to change together.
const std::string scriptRange = "-1000000 to 1000000";

// How reading one line ended.
enum class LineEnd { newline, endOfInput, tooLong };

// Reads up to the next newline (dropped) into line, keeping at most limit bytes; bytesRead counts every byte
// taken from the stream. A line longer than limit stops the read right after its first limit + 1 bytes.
LineEnd readBoundedLine(std::streambuf& in, std::string& line, std::size_t limit, std::size_t& bytesRead)
{
    // The caller reuses one string for all lines, so what the previous line left must go first.
    line.clear();
    for (;;) {
        const int c = in.sbumpc();
        // The line may already hold text here: a last line without a newline also ends this way,
        // and the caller tells the cases apart by whether line is empty.
        if (c == std::char_traits<char>::eof()) return LineEnd::endOfInput;
        ++bytesRead;
        // Tested before the length, so that a line of exactly limit bytes is still accepted: with
        // 4096, the newline may be the 4097th byte read, and any other byte in that place makes
        // the line too long.
        if (c == '\n') return LineEnd::newline;
        if (line.size() == limit) return LineEnd::tooLong;
        line.push_back(static_cast<char>(c));
    }
}

// Keys pass allowRepeat as true, mouse and gamepad buttons as false, so "repeat" is an unknown
// action for the latter. -1 can mark failure because GLFW's action values are 0, 1 and 2.
int parseAction(const std::string& word, bool allowRepeat)
{
    if (word == "press") return GLFW_PRESS;
    if (word == "release") return GLFW_RELEASE;
    if (allowRepeat && word == "repeat") return GLFW_REPEAT;
    return -1;
}

// Matches lower case only, unlike key names, which keyCodeFromName accepts in any case.
int mouseButtonFromName(const std::string& word)
{
    if (word == "left") return GLFW_MOUSE_BUTTON_LEFT;
    if (word == "right") return GLFW_MOUSE_BUTTON_RIGHT;
    if (word == "middle") return GLFW_MOUSE_BUTTON_MIDDLE;
    return -1;
}

// Serves both directions, parseModifiers and modifierWord. Its order is the order in which a
// formatted line lists the modifiers.
constexpr std::pair<const char*, int> modifierNames[] = {
    {"shift", GLFW_MOD_SHIFT},
    {"control", GLFW_MOD_CONTROL},
    {"alt", GLFW_MOD_ALT},
    {"super", GLFW_MOD_SUPER},
};
// The header spells the mask as plain numbers; this stops the build if they ever differ from
// GLFW's constants or if the two sets of modifiers drift apart.
static_assert((GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER) == scriptModifierMask);

// Modifier bits of a word such as "control+alt", or -1 when a part is not a modifier name.
int parseModifiers(const std::string& word)
{
    // Takes one part between plus signs per round. For "control+alt" the first plus is at 7, so
    // "control" sets bit 2; start becomes 8, "alt" sets bit 4, no plus is left, and the result is
    // 6.
    int mods = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = word.find('+', start);
        const std::string part = word.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        int bit = 0;
        for (const auto& [name, value] : modifierNames) {
            if (part == name) bit = value;
        }
        // An empty part matches no name either, so "shift+" and "+alt" are refused. A modifier
        // named twice is accepted, since setting its bit again changes nothing.
        if (bit == 0) return -1;
        mods |= bit;
        if (plus == std::string::npos) return mods;
        start = plus + 1;
    }
}

// The reverse of parseModifiers: 6 gives "control+alt". No bits give an empty word, which
// formatScriptEvent takes as a sign to leave the modifiers out of the line.
std::string modifierWord(int mods)
{
    std::string word;
    for (const auto& [name, value] : modifierNames) {
        if ((mods & value) == 0) continue;
        if (!word.empty()) word += '+';
        word += name;
    }
    return word;
}

// The shortest decimal text without an exponent that reads back (strtod) to exactly this number.
std::string exactNumber(double value)
{
    char text[400];  // the longest fixed-point text of a double within the script's range fits easily
    // Without a precision argument to_chars picks the fewest digits that read back exactly, so 0.1
    // stays "0.1"; the fixed format is what keeps an exponent out.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    // to_chars writes no terminating null, so the string has to be built from the range up to end.
    return error == std::errc{} ? std::string(text, end) : std::string("0");
}

// The words of a gamepad line after the frame number.
std::string parseGamepadEvent(const std::vector<std::string>& words, ScriptEvent& event)
{
    std::string shape =
        "expected '<frame> gamepad connect|disconnect', '<frame> gamepad button press|release <button name>' or "
        "'<frame> gamepad axis <axis name> <value>'";
    // The word counts include the frame number and "gamepad" itself, so the first word that tells
    // the shapes apart is words[2].
    if (words.size() == 3 && (words[2] == "connect" || words[2] == "disconnect")) {
        event.kind = ScriptEventKind::gamepad;
        // Connecting is stored as a press and disconnecting as a release; formatScriptEvent and
        // applyGamepadEvent read the action the same way.
        event.action = words[2] == "connect" ? GLFW_PRESS : GLFW_RELEASE;
        return {};
    }
    if (words.size() == 5 && words[2] == "button") {
        event.kind = ScriptEventKind::gamepadButton;
        event.action = parseAction(words[3], false);
        if (event.action < 0) return "unknown button action '" + quoteScriptText(words[3]) + "' (press or release)";
        event.code = gamepadButtonFromName(words[4]);
        if (event.code < 0) return "unknown gamepad button '" + quoteScriptText(words[4]) + "'";
        return {};
    }
    if (words.size() == 5 && words[2] == "axis") {
        event.kind = ScriptEventKind::gamepadAxis;
        event.code = gamepadAxisFromName(words[3]);
        if (event.code < 0) return "unknown gamepad axis '" + quoteScriptText(words[3]) + "'";
        // The number is checked before its size, so event.x is compared only once the whole word
        // has been read as a finite value. Exactly -1 and 1 are accepted.
        if (!parseFiniteNumber(words[4], event.x) || std::abs(event.x) > 1.0) {
            return "gamepad axis value '" + quoteScriptText(words[4]) + "' is not a number from -1 to 1";
        }
        return {};
    }
    // Also reached when the third word is right but the count is not, as in "5 gamepad axis
    // left_x" without a value.
    return shape;
}

// Fills event from the words after the frame number; returns the reason when they do not form an event.
std::string parseEvent(const std::vector<std::string>& words, ScriptEvent& event)
{
    // Needs at least two words; InputScriptReader::next refuses a lone frame number before calling
    // this.
    const std::string& kind = words[1];
    // An empty string means that the count fits, the same convention by which parseEvent reports
    // success, so a caller can return a non-empty result as it is.
    auto expectWords = [&words](std::size_t count, const char* shape) -> std::string {
        if (words.size() == count) return {};
        return std::string("expected '") + shape + "'";
    };
    if (kind == "key") {
        // A key line has four words, or five with modifiers. Five skips the check, and any other
        // count fails it with the message that shows both forms.
        if (words.size() != 5) {
            if (std::string reason = expectWords(4, "<frame> key press|release|repeat <key name> [<modifiers>]");
                !reason.empty()) {
                return reason;
            }
        }
        event.kind = ScriptEventKind::key;
        event.action = parseAction(words[2], true);
        if (event.action < 0) {
            return "unknown key action '" + quoteScriptText(words[2]) + "' (press, release or repeat)";
        }
        event.code = keyCodeFromName(words[3]);
        if (event.code < 0) return "unknown key name '" + quoteScriptText(words[3]) + "'";
        if (words.size() == 5) {
            event.mods = parseModifiers(words[4]);
            if (event.mods < 0) {
                return "unknown modifiers '" + quoteScriptText(words[4]) + "' (shift, control, alt, super joined by +)";
            }
        }
        return {};
    }
    if (kind == "button") {
        if (std::string reason = expectWords(4, "<frame> button press|release left|right|middle"); !reason.empty()) {
            return reason;
        }
        event.kind = ScriptEventKind::mouseButton;
        event.action = parseAction(words[2], false);
        if (event.action < 0) return "unknown button action '" + quoteScriptText(words[2]) + "' (press or release)";
        event.code = mouseButtonFromName(words[3]);
        if (event.code < 0) return "unknown mouse button '" + quoteScriptText(words[3]) + "' (left, right or middle)";
        return {};
    }
    if (kind == "cursor") {
        if (std::string reason = expectWords(4, "<frame> cursor <x> <y>"); !reason.empty()) return reason;
        event.kind = ScriptEventKind::cursor;
        // Both words are quoted together, so the message shows the whole position whichever of the
        // two is wrong.
        const std::string position = quoteScriptText(words[2] + " " + words[3]);
        if (!parseFiniteNumber(words[2], event.x) || !parseFiniteNumber(words[3], event.y)) {
            return "cursor position '" + position + "' is not two numbers";
        }
        if (!withinScriptRange(event.x) || !withinScriptRange(event.y)) {
            return "cursor position '" + position + "' is outside " + scriptRange;
        }
        return {};
    }
    if (kind == "scroll") {
        if (std::string reason = expectWords(3, "<frame> scroll <offset>"); !reason.empty()) return reason;
        event.kind = ScriptEventKind::scroll;
        const std::string offset = quoteScriptText(words[2]);
        if (!parseFiniteNumber(words[2], event.x)) return "scroll offset '" + offset + "' is not a number";
        if (!withinScriptRange(event.x)) return "scroll offset '" + offset + "' is outside " + scriptRange;
        return {};
    }
    if (kind == "frame_time") {
        if (std::string reason = expectWords(3, "<frame> frame_time <ms>"); !reason.empty()) return reason;
        event.kind = ScriptEventKind::frameTime;
        const std::string& ms = words[2];
        const auto [stop, error] = std::from_chars(ms.data(), ms.data() + ms.size(), event.code);
        // The sign is tested apart from the value because "-0" would otherwise parse to 0 and
        // pass. A number too large for int sets error, so it gets the same message as one above
        // the maximum.
        if (ms.empty() || ms[0] == '-' || error != std::errc{} || stop != ms.data() + ms.size() ||
            event.code > maximumScriptFrameTimeMs) {
            return "frame time '" + quoteScriptText(ms) + "' is not a whole number of milliseconds from 0 to " +
                   std::to_string(maximumScriptFrameTimeMs);
        }
        return {};
    }
    if (kind == "close") {
        if (std::string reason = expectWords(2, "<frame> close"); !reason.empty()) return reason;
        event.kind = ScriptEventKind::close;
        return {};
    }
    if (kind == "end") {
        if (std::string reason = expectWords(2, "<frame> end"); !reason.empty()) return reason;
        event.kind = ScriptEventKind::end;
        return {};
    }
    // No word count is checked here, since the gamepad lines differ in length and
    // parseGamepadEvent matches the counts itself.
    if (kind == "gamepad") return parseGamepadEvent(words, event);
    return "unknown event '" + quoteScriptText(kind) +
           "' (key, button, cursor, scroll, frame_time, close, end or gamepad)";
}

}  // namespace

int keyCodeFromName(std::string_view name)
{
    const std::string upper = upperCase(name);
    // GLFW numbers the letter keys consecutively, so the distance from 'A' is the distance from
    // GLFW_KEY_A: "c" becomes 'C' and gives GLFW_KEY_A + 2. The digits work alike.
    if (upper.size() == 1 && upper[0] >= 'A' && upper[0] <= 'Z') return GLFW_KEY_A + (upper[0] - 'A');
    if (upper.size() == 1 && upper[0] >= '0' && upper[0] <= '9') return GLFW_KEY_0 + (upper[0] - '0');
    // A lone "F" has already returned as the letter key, so two or three characters remain for F1
    // to F12.
    if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F') {
        int number = 0;
        const auto [stop, error] = std::from_chars(upper.data() + 1, upper.data() + upper.size(), number);
        // "F12" reads 12 and gives GLFW_KEY_F1 + 11. "F13" is out of range, "F1X" is not read to
        // its end, and "F01" is refused for its leading zero, so each function key has one
        // spelling apart from case.
        if (error == std::errc{} && stop == upper.data() + upper.size() && number >= 1 && number <= 12 &&
            upper[1] != '0') {
            return GLFW_KEY_F1 + number - 1;
        }
    }
    for (const auto& [keyName, code] : namedKeys) {
        if (upper == keyName) return code;
    }
    return -1;
}

// The reverse of keyCodeFromName; both use namedKeys, so a key added there can be read and written
// at once.
std::string keyNameFromCode(int code)
{
    if (code >= GLFW_KEY_A && code <= GLFW_KEY_Z) return std::string(1, static_cast<char>('A' + (code - GLFW_KEY_A)));
    if (code >= GLFW_KEY_0 && code <= GLFW_KEY_9) return std::string(1, static_cast<char>('0' + (code - GLFW_KEY_0)));
    if (code >= GLFW_KEY_F1 && code <= GLFW_KEY_F12) return "F" + std::to_string(code - GLFW_KEY_F1 + 1);
    for (const auto& [keyName, keyCode] : namedKeys) {
        if (code == keyCode) return keyName;
    }
    return {};
}

std::string formatScriptEvent(const ScriptEvent& event)
{
    const std::string frame = std::to_string(event.frame) + " ";
    auto actionWord = [&event] {
        if (event.action == GLFW_PRESS) return "press";
        return event.action == GLFW_RELEASE ? "release" : "repeat";
    };
    switch (event.kind) {
    case ScriptEventKind::key: {
        const std::string name = keyNameFromCode(event.code);
        // An empty line tells the caller that the event cannot be expressed in a script; mouse
        // buttons below do the same.
        if (name.empty()) return {};
        // GLFW can also report lock keys such as caps lock as modifier bits; these have no word in
        // a script and are dropped.
        const std::string mods = modifierWord(event.mods & scriptModifierMask);
        return frame + "key " + actionWord() + " " + name + (mods.empty() ? "" : " " + mods);
    }
    case ScriptEventKind::mouseButton: {
        const char* button = event.code == GLFW_MOUSE_BUTTON_LEFT     ? "left"
                             : event.code == GLFW_MOUSE_BUTTON_RIGHT  ? "right"
                             : event.code == GLFW_MOUSE_BUTTON_MIDDLE ? "middle"
                                                                      : nullptr;
        // A button line has no word for repeat, and parseAction would refuse one on reading, so
        // such an event yields no line.
        if (button == nullptr || event.action == GLFW_REPEAT) return {};
        return frame + "button " + actionWord() + " " + button;
    }
    case ScriptEventKind::cursor: return frame + "cursor " + exactNumber(event.x) + " " + exactNumber(event.y);
    case ScriptEventKind::scroll: return frame + "scroll " + exactNumber(event.x);
    case ScriptEventKind::frameTime: return frame + "frame_time " + std::to_string(event.code);
    case ScriptEventKind::close: return frame + "close";
    case ScriptEventKind::end: return frame + "end";
    case ScriptEventKind::gamepad:
        return frame + (event.action == GLFW_PRESS ? "gamepad connect" : "gamepad disconnect");
    case ScriptEventKind::gamepadButton:
        return frame + "gamepad button " + (event.action == GLFW_PRESS ? "press " : "release ") +
               gamepadButtonName(event.code);
    case ScriptEventKind::gamepadAxis:
        return frame + "gamepad axis " + gamepadAxisName(event.code) + " " + exactNumber(event.x);
    }
    // The cases above return for every kind of the enumeration, so only a value outside it gets
    // here.
    return {};
}

// Keeps only the stream's buffer, which must outlive the reader. Reading past the stream object
// means its state flags do not show that the end was reached.
InputScriptReader::InputScriptReader(std::istream& text, std::size_t byteLimit)
    : in_(text.rdbuf()), byteLimit_(byteLimit)
{}

// Clearing in_ makes the failure final: each later call of next() returns false and the first
// error stays in place. Returning false lets next() end with this call.
bool InputScriptReader::fail(int errorLine, std::string reason)
{
    errorLine_ = errorLine;
    error_ = std::move(reason);
    in_ = nullptr;
    return false;
}

bool InputScriptReader::next(ScriptEvent& event)
{
    std::string line;
    while (in_ != nullptr) {
        const LineEnd end = readBoundedLine(*in_, line, maximumScriptLineBytes, bytesRead_);
        // Cleared before the line is handled, since a last line without a newline can still hold
        // an event; that event is returned now and the following call finds nothing to read.
        if (end == LineEnd::endOfInput) in_ = nullptr;
        // A file that ends with a newline leads here with an empty line, which is not counted as
        // one.
        if (end == LineEnd::endOfInput && line.empty()) break;
        // A carriage return before the newline belongs to the line end (a file saved with CRLF line ends).
        if (end == LineEnd::newline && !line.empty() && line.back() == '\r') line.pop_back();
        ++lineNumber_;
        if (end == LineEnd::tooLong) {
            return fail(lineNumber_, "longer than " + std::to_string(maximumScriptLineBytes) + " bytes: '" +
                                         quoteScriptText(line) + "'");
        }
        if (byteLimit_ != 0 && bytesRead_ > byteLimit_) {
            return fail(0, "is larger than " + std::to_string(byteLimit_) + " bytes");
        }
        // The header needs no handling of its own afterwards: it starts with '#', so it is
        // stripped as a comment below and yields no words.
        if (lineNumber_ == 1 && line == recordingHeader) recording_ = true;
        // The last line of a recording without its newline is a line cut while it was written (the game was
        // killed, the disk filled up): it is not read, and the recording is cut short, whatever the line holds.
        if (recording_ && end == LineEnd::endOfInput) {
            endLineLast_ = false;
            break;
        }
        // Spaces or tabs after the end line (an editor's, a copy's) leave it the end line.
        if (std::string_view(line).substr(0, line.find_last_not_of(" \t") + 1) == recordingEndLine) {
            endLineLast_ = true;
            continue;
        }
        // Anything but white space after the end line, even a comment, means that it was not the
        // last line after all. Blank lines leave the flag as it was.
        if (line.find_first_not_of(" \t\r") != std::string::npos) endLineLast_ = false;
        // Has to come after the header and end line comparisons, because both are comments and
        // would be erased here.
        if (const std::size_t comment = line.find('#'); comment != std::string::npos) line.erase(comment);
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;) words.push_back(word);
        if (words.empty()) continue;

        // Resets the caller's event, which may still hold the previous one: without this, a key
        // line without modifiers would inherit the mods of the key before it.
        event = ScriptEvent{};
        if (!parseFrameNumber(words[0], event.frame)) {
            return fail(lineNumber_,
                        "frame number '" + quoteScriptText(words[0]) + "' is not a whole number from 1 up");
        }
        // Out-of-order lines are almost always a typing slip, and order within a frame is meaningful.
        if (event.frame < lastFrame_) {
            return fail(lineNumber_, "frame " + words[0] + " comes after frame " + std::to_string(lastFrame_));
        }
        if (words.size() < 2) return fail(lineNumber_, "an event must follow the frame number");
        if (std::string reason = parseEvent(words, event); !reason.empty()) return fail(lineNumber_, std::move(reason));
        // Remembering one frame is enough because frame numbers never decrease, so a duplicate can
        // only concern the latest frame_time. The initial 0 matches no frame.
        if (event.kind == ScriptEventKind::frameTime && event.frame == lastFrameTimeFrame_) {
            return fail(lineNumber_, "a second frame_time for frame " + std::to_string(event.frame));
        }
        if (event.kind == ScriptEventKind::frameTime) lastFrameTimeFrame_ = event.frame;
        lastFrame_ = event.frame;
        return true;
    }
    // The end of the script and a failure both return false; ok() tells them apart.
    return false;
}

InputScriptParse parseInputScript(std::istream& text)
{
    InputScriptParse result;
    InputScriptReader reader(text, maximumScriptBytes);
    for (ScriptEvent event; reader.next(event);) result.events.push_back(event);
    if (!reader.ok()) {
        // Events read before the malformed line are dropped, so a caller never gets part of a
        // refused script.
        result.events.clear();
        result.errorLine = reader.errorLine();
        result.error = reader.error();
    }
    // A refused script is not reported as cut short as well, since reading stopped at the error
    // and not at the end.
    result.cutShort = reader.ok() && reader.cutShort();
    result.lastWholeFrame = reader.lastWholeFrame();
    return result;
}

std::string quoteScriptText(std::string_view text)
{
    // Cut before escaping, so the limit counts bytes of the script; the quoted text can be longer
    // once bytes are written as \xNN.
    std::string quoted = printableText(text.substr(0, maximumQuotedBytes), PrintableBytes::ascii);
    if (text.size() > maximumQuotedBytes) quoted += "...";
    return quoted;
}

void applyGamepadEvent(GamepadState& pad, const ScriptEvent& event)
{
    switch (event.kind) {
    case ScriptEventKind::gamepad:
        // Connecting and disconnecting both start from a fresh state, so no button or axis held
        // before stays held afterwards.
        pad = GamepadState{};
        pad.connected = event.action == GLFW_PRESS;
        break;
    case ScriptEventKind::gamepadButton:
        pad.connected = true;
        pad.buttons.at(event.code) = event.action == GLFW_PRESS;
        break;
    case ScriptEventKind::gamepadAxis:
        pad.connected = true;
        // Values that began as floats survive this narrowing unchanged, because exactNumber wrote
        // them with enough digits to restore the same double.
        pad.axes.at(event.code) = static_cast<float>(event.x);
        break;
    default: break;
    }
}
