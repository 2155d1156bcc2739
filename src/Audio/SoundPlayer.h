// The game's sound: an OpenAL listener at the shown camera and a small pool of sources that play the effects of
// the events the scene reports each frame. Silent, and harmless to call, when no audio device could be opened.
#pragma once

#include "SceneEvents.h"

#include <glm/glm.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct ALCdevice_struct;
struct ALCcontext_struct;
struct SoundSetUp;

// The effect file of each event kind, as the asset lookup names it ("assets/sounds/shot.wav").
std::string soundFileName(SceneEventKind kind);
// The confirmation that a struck target plays beside its own effect, at the listener wherever the target was.
inline constexpr const char* hitConfirmationFileName = "assets/sounds/hit_confirm.wav";
// Every effect file: one per event kind, in the order of SceneEventKind, then the hit confirmation.
inline constexpr std::size_t soundEffectCount = sceneEventKindCount + 1;

// Distances in world units (the arena is 50 across and 10 high): an effect within soundReferenceDistance of
// the listener plays at full gain; beyond it the gain falls as reference / (reference + rolloff * (d -
// reference)), down to about a tenth across the whole arena.
inline constexpr float soundReferenceDistance = 4.0f;
inline constexpr float soundRolloffFactor = 0.8f;
inline constexpr float soundMaxDistance = 80.0f;
// Sources playing at once; a new effect takes a finished source, or else the one that started longest ago.
inline constexpr std::size_t soundSourceCount = 16;

// The source a new effect takes, from each source's state (playing or not) and the order in which each was last
// started (a larger number started later): the first one not playing, or else the one that started longest ago.
std::size_t sourceToTake(std::span<const bool> playing, std::span<const uint64_t> startOrder);

// The effects last under two seconds: a sound file larger than this is not read.
inline constexpr long long soundFileMaxBytes = 16LL * 1024 * 1024;

// How long, from its start, the game waits for the sound's set-up at most: a set-up still running then is left
// to itself, and the game plays on without sound.
inline constexpr std::chrono::seconds soundSetUpWaitLimit{5};

// The gain of a bullet strike of the given strength (SceneEvent::strength): a glancing touch is quiet, a hard hit
// full, and neither is ever louder than the shot.
float strikeGain(float strength);

// Opening the device is quick; making OpenAL's mixer ready (it clears some megabytes of voices) and loading the
// effects take tens of milliseconds more, so they run on a thread of their own beside the first frames: the
// sound starts with the first frame after they are done. Whatever may end the game (the asset lookup of every
// effect) is done before that thread starts; the thread only reads the files found and hands them to OpenAL,
// and whatever fails there is a warning and silence.
class SoundPlayer {
public:
    // Finds every effect's file (fatal, as for any asset, when one is found at several places), opens the
    // default audio device, then sets up the mixer and loads the effects in the background. Without a device,
    // or without a thread for the set-up: one WARNING line, and the player stays silent. A file that is
    // missing, not a regular file, larger than soundFileMaxBytes, unreadable or not a sound: one WARNING line
    // naming it (printed by the first call that finds the set-up done), and its effect stays silent while the
    // others play. OpenAL's own log lines, and the lines the libraries below it print while the device opens,
    // are kept off the console. volume: the listener's gain, 0 to 1.
    explicit SoundPlayer(float volume);
    // Waits for the set-up as every other wait does (soundSetUpWaitLimit); one still running then keeps the
    // device, which the process's end closes.
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Both wait for the set-up to finish, soundSetUpWaitLimit from its start at most: a set-up still running
    // then gets one WARNING line, and the player stays silent from then on.
    bool hasDevice();
    // True once the set-up is known to have ended without a device; never waits (false while it runs).
    bool knownSilent() { return settled(false) && !hasDevice(); }
    // The effects that were loaded (false for each that stays silent).
    bool hasEffect(SceneEventKind kind);
    bool hasHitConfirmation();

    // Muted, the listener's gain is 0; unmuted, the volume again.
    void setMuted(bool muted);
    // The listener's gain from now on, 0 to 1 (the options' volume); heard once the set-up is done.
    void setVolume(float volume);

    // Once the set-up is done: puts the listener where the view matrix (world to camera) has the camera,
    // looking along its -Z with its +Y up, then starts the effect of each event at its position. The round's
    // end is heard at the listener itself, wherever the player stands; so is the hit confirmation that a struck
    // target plays beside its chime at its place. Before that, nothing is heard.
    void play(const glm::mat4& view, const std::vector<SceneEvent>& events);

    // The mixer's clock: the seconds of sound the device has mixed since it was opened, as OpenAL Soft counts
    // them, a whole block at a time. An effect started now is mixed from this point of the mix on, in the next
    // block the mixer makes, never earlier (OpenAL Soft's output then holds the whole mix back by a fixed
    // millisecond). Negative without a device or where the device keeps no such clock. Waits for the set-up.
    double mixedSeconds();

private:
    // True once the background set-up has finished or been given up (waiting for it, up to its deadline, if
    // asked); the first time, prints what it found and applies the volume.
    bool settled(bool wait);
    unsigned int takeSource();
    // Starts one effect's buffer (an index of the effect table) at position, or at the listener.
    void start(std::size_t effect, const glm::vec3& position, bool atListener, float gain, float pitch);

    // A plain thread rather than a future: the future's one-time flag would make the executable ask for the
    // dynamic loader by name, which no package dependency names. What the thread makes is shared with it, so
    // that a thread left running past its deadline never outlives what it writes to.
    std::thread setup;
    std::shared_ptr<SoundSetUp> pending;
    std::chrono::steady_clock::time_point setupDeadline;
    bool muted = false;

    ALCdevice_struct* device = nullptr;  // OpenAL's ALCdevice and ALCcontext, once the set-up is done
    ALCcontext_struct* context = nullptr;
    void* readDeviceClock = nullptr;  // the device clock's query, where the device has it
    std::array<unsigned int, soundEffectCount> buffers{};
    std::array<unsigned int, soundSourceCount> sources{};
    std::array<uint64_t, soundSourceCount> sourceStarts{};  // when each source was last started, in play order
    uint64_t startsSoFar = 0;
    uint32_t strikeCount = 0;
    float volume = 1.0f;
};
