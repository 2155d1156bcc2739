// The game's sound: an OpenAL listener at the shown camera and a small pool of sources that play the effects of
// the events the scene reports each frame. Silent, and harmless to call, when no audio device could be opened.
#pragma once

#include "SceneEvents.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <string>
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

class SoundPlayer {
public:
    // Opens the default audio device and loads every effect. Without a device: one WARNING line, and the
    // player stays silent. A file that is missing, unreadable or not a sound: one WARNING line naming it, and
    // its effect stays silent while the others play. OpenAL's own log lines are switched off.
    // volume: the listener's gain, 0 to 1.
    explicit SoundPlayer(float volume);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    bool hasDevice() const { return context != nullptr; }
    // The effects that were loaded (false for each that stays silent).
    bool hasEffect(SceneEventKind kind) const { return buffers[static_cast<std::size_t>(kind)] != 0; }

    // Muted, the listener's gain is 0; unmuted, the volume again.
    void setMuted(bool muted);

    // Puts the listener where the view matrix (world to camera) has the camera, looking along its -Z with
    // its +Y up, then starts the effect of each event at its position. The round's end is heard at the
    // listener itself, wherever the player stands.
    void play(const glm::mat4& view, const std::vector<SceneEvent>& events);

private:
    void loadEffect(SceneEventKind kind);
    unsigned int takeSource();

    ALCdevice_struct* device = nullptr;  // OpenAL's ALCdevice and ALCcontext
    ALCcontext_struct* context = nullptr;
    std::array<unsigned int, sceneEventKindCount> buffers{};
    std::array<unsigned int, soundSourceCount> sources{};
    std::size_t nextSource = 0;
    uint32_t strikeCount = 0;
    float volume = 1.0f;
};
