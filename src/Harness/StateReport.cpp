// The game state written at exit of a scripted run, as a small JSON document.
#include "StateReport.h"

#include "CheckedFileWriter.h"
#include "ConsoleText.h"
#include "Log.h"
#include "RoundControl.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Builds the report as text in memory and then hands it to the checked writer in one piece. Small
// helpers turn floats, vectors and flags into JSON values, and the formatter lays them out by
// hand, commas and indentation included. The state name is derived from the same two flags that
// the report also lists, so they cannot disagree.
std::string number(float value)
{
    // JSON has no NaN or infinity; a broken simulation shows as null rather than as an unreadable file.
    if (!std::isfinite(value)) return "null";
    char text[32];
    // Nine significant digits tell any two floats apart: 0.1f gives 0.100000001. The longest
    // results, such as -1.17549435e-38, take 15 characters and fit the buffer easily.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string vector3(const glm::vec3& v)
{
    return "[" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "]";
}

const char* boolean(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

// The choice is left to the round control's own rule, so the report and the game name a state
// alike.
const char* gameStateName(bool playerHit, bool allEnemiesInactive)
{
    return roundStateName(roundStateOf(playerHit, allEnemiesInactive));
}

std::string formatStateReport(const StateReport& report)
{
    std::ostringstream json;
    json << "{\n";
    json << "  \"frames\": " << report.frames << ",\n";
    json << "  \"cameraMode\": " << report.cameraMode << ",\n";
    json << "  \"gameState\": \"" << gameStateName(report.playerHit, report.allEnemiesInactive) << "\",\n";
    json << "  \"player\": {\n";
    json << "    \"position\": " << vector3(report.playerPosition) << ",\n";
    json << "    \"velocity\": " << vector3(report.playerVelocity) << ",\n";
    // The text goes between the quotes unescaped, so it must hold no quote, backslash or control
    // character.
    json << "    \"state\": \"" << report.playerState << "\"\n";
    json << "  },\n";
    json << "  \"bullet\": {\"position\": " << vector3(report.bulletPosition) << "},\n";
    json << "  \"targets\": [";
    for (std::size_t i = 0; i < report.targets.size(); ++i) {
        // The separator comes before each entry, so none trails the last one, which JSON would
        // reject.
        json << (i == 0 ? "\n" : ",\n") << "    {\"position\": " << vector3(report.targets[i].position)
             << ", \"active\": " << boolean(report.targets[i].active) << "}";
    }
    // An empty list closes on the same line as [], a filled one on a line of its own.
    json << (report.targets.empty() ? "],\n" : "\n  ],\n");
    json << "  \"playerHit\": " << boolean(report.playerHit) << ",\n";
    json << "  \"allEnemiesInactive\": " << boolean(report.allEnemiesInactive) << ",\n";
    json << "  \"liveParticles\": " << report.liveParticles << ",\n";
    json << "  \"shotsFired\": " << report.shotsFired << ",\n";
    json << "  \"camera\": {\"position\": " << vector3(report.cameraPosition)
         << ", \"yaw\": " << number(report.cameraYaw) << ", \"pitch\": " << number(report.cameraPitch) << "}\n";
    json << "}\n";
    return json.str();
}

bool writeStateReportFile(const std::string& path, const StateReport& report)
{
    // An empty text means the file was written; otherwise it holds the reason for the error line.
    const std::string failure = writeFileChecked(path, formatStateReport(report));
    if (!failure.empty()) logError("Failed to write the state report '" << printableText(path) << "': " << failure);
    return failure.empty();
}
