// libFuzzer target for the input-script reader: scripts and recordings come from outside the game. Any text is
// either read whole or refused at one line with one reason, never crashes; the whole-file reader and the
// line-by-line one agree on every event and on the refusal; frame numbers never decrease; every event written
// back as a line reads back to the same event; and a refusal stays one printable line.
#include "InputScript.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition) __builtin_trap();
}

bool sameEvent(const ScriptEvent& a, const ScriptEvent& b)
{
    return a.frame == b.frame && a.kind == b.kind && a.code == b.code && a.action == b.action && a.mods == b.mods &&
           a.x == b.x && a.y == b.y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream whole(text);
    const InputScriptParse parse = parseInputScript(whole);

    std::istringstream stream(text);
    InputScriptReader reader(stream, maximumScriptBytes);
    std::vector<ScriptEvent> streamed;
    ScriptEvent event;
    while (reader.next(event)) streamed.push_back(event);
    require(reader.ok() == parse.ok());
    require(reader.error() == parse.error && reader.errorLine() == parse.errorLine);
    // The whole-file reader keeps no events of a refused script; the streaming one has played those before it.
    if (parse.ok()) require(streamed.size() == parse.events.size());
    for (std::size_t i = 0; i < streamed.size() && parse.ok(); ++i) require(sameEvent(streamed[i], parse.events[i]));
    for (const char c : reader.error()) require(c >= ' ' && c <= '~');

    int64_t lastFrame = 1;
    for (const ScriptEvent& e : streamed) {
        require(e.frame >= lastFrame);
        lastFrame = e.frame;
        const std::string line = formatScriptEvent(e);
        if (line.empty()) continue;
        std::istringstream again(line + "\n");
        const InputScriptParse back = parseInputScript(again);
        require(back.ok() && back.events.size() == 1 && sameEvent(back.events[0], e));
    }
    return 0;
}
