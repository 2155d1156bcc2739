// The game's sound: an OpenAL listener at the shown camera and a small pool of sources that play the effects of
// the events the scene reports each frame. Silent, and harmless to call, when no audio device could be opened.
#pragma once

#include "SceneEvents.h"

#include <glm/glm.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;

// The effect file of each event kind, as the asset lookup names it ("assets/sounds/shot.wav").
std::string soundFileName(SceneEventKind kind);

// Distances in world units (the arena is 50 across and 10 high): an effect within soundReferenceDistance of
// the listener plays at full gain; beyond it the gain falls as reference / (reference + rolloff * (d -
// reference)), down to about a tenth across the whole arena.
inline constexpr float soundReferenceDistance = 4.0f;
inline constexpr float soundRolloffFactor = 0.8f;
inline constexpr float soundMaxDistance = 80.0f;
// Sources playing at once; a new effect takes a finished source, or else the one that started longest ago.
inline constexpr std::size_t soundSourceCount = 16;

// The gain of a bullet strike of the given strength (SceneEvent::strength): a glancing touch is quiet, a hard hit
// full, and neither is ever louder than the shot.
float strikeGain(float strength);

// Opening the device is quick; making OpenAL's mixer ready (it clears some megabytes of voices) and loading the
// effects take tens of milliseconds more, so they run on a thread of their own beside the first frames: the
// sound starts with the first frame after they are done.
class SoundPlayer {
public:
    // Opens the default audio device, then sets up the mixer and loads every effect in the background. Without
    // a device: one WARNING line, and the player stays silent. A file that is missing, unreadable or not a
    // sound: one WARNING line naming it (printed by the first call that finds the set-up done), and its effect
    // stays silent while the others play. OpenAL's own log lines, and the lines the libraries below it print
    // while the device opens, are kept off the console. volume: the listener's gain, 0 to 1.
    explicit SoundPlayer(float volume);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Both wait for the set-up to finish.
    bool hasDevice();
    // The effects that were loaded (false for each that stays silent).
    bool hasEffect(SceneEventKind kind);

    // Muted, the listener's gain is 0; unmuted, the volume again.
    void setMuted(bool muted);

    // Once the set-up is done: puts the listener where the view matrix (world to camera) has the camera,
    // looking along its -Z with its +Y up, then starts the effect of each event at its position. The round's
    // end is heard at the listener itself, wherever the player stands. Before that, nothing is heard.
    void play(const glm::mat4& view, const std::vector<SceneEvent>& events);

    // The mixer's clock: the seconds of sound the device has mixed since it was opened, as OpenAL Soft counts
    // them. An effect started now is heard from about this point of the mix on (from the next block the mixer
    // makes). Negative without a device or where the device keeps no such clock. Waits for the set-up.
    double mixedSeconds();

private:
    void setUp();
    // True once the background set-up has finished (waiting for it if asked); the first time, prints what it
    // found, applies the volume and passes on a fatal error it met (unless rethrow is false).
    bool settled(bool wait, bool rethrow = true);
    void loadEffect(SceneEventKind kind);
    unsigned int takeSource();

    // A plain thread and a flag rather than a future: the future's one-time flag would make the executable ask
    // for the dynamic loader by name, which no package dependency names.
    std::thread setup;
    std::atomic<bool> setupDone{false};
    std::exception_ptr setupFailure;
    std::vector<std::string> setupWarnings;
    double setupMs = 0.0;
    bool muted = false;

    ALCdevice_struct* device = nullptr;  // OpenAL's ALCdevice and ALCcontext
    ALCcontext_struct* context = nullptr;
    void* readDeviceClock = nullptr;  // the device clock's query, where the device has it
    std::array<unsigned int, sceneEventKindCount> buffers{};
    std::array<unsigned int, soundSourceCount> sources{};
    std::size_t nextSource = 0;
    uint32_t strikeCount = 0;
    float volume = 1.0f;
};
