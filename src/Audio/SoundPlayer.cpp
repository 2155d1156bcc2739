// The game's sound through OpenAL, with the effects read by libsndfile.
#include "SoundPlayer.h"

#include "FileAccess.h"
#include "Log.h"
#include "PathUtils.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

namespace {

// While alive, the process's standard error goes nowhere: the sound libraries below OpenAL (the ALSA library
// probing for a card, say) print their own lines there while a device is opened or closed, whatever OpenAL's
// log level.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere < 0) return;
        saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved >= 0) ::dup2(nowhere, STDERR_FILENO);
        ::close(nowhere);
    }
    ~QuietStandardError()
    {
        if (saved < 0) return;
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved = -1;
};

// The effect files, in the order of SceneEventKind.
constexpr std::array<const char*, sceneEventKindCount> effectFiles{
    "shot.wav", "strike_wall.wav", "strike_floor.wav",  "strike_ceiling.wav", "target_struck.wav",
    "jump.wav", "landing.wav",     "round_cleared.wav", "round_lost.wav",
};
// Where the hit confirmation stands in the table of effects, after every event's own.
constexpr std::size_t hitConfirmation = sceneEventKindCount;

// The name the asset lookup finds an effect by, for every index of the effect table.
std::string effectFileName(std::size_t effect)
{
    if (effect == hitConfirmation) return hitConfirmationFileName;
    return soundFileName(static_cast<SceneEventKind>(effect));
}

bool isStrike(SceneEventKind kind)
{
    return kind == SceneEventKind::bulletStruckWall || kind == SceneEventKind::bulletStruckFloor ||
           kind == SceneEventKind::bulletStruckCeiling;
}

bool heardAtTheListener(SceneEventKind kind)
{
    return kind == SceneEventKind::roundCleared || kind == SceneEventKind::roundLost;
}

// The whole file as 16-bit mono samples (several channels are mixed down: a positional source must be mono).
// Empty, with the reason in problem ("Sound file <path> " goes before it), when the file is not a regular file of
// at most soundFileMaxBytes or libsndfile cannot read it as a sound. The file is opened without blocking (a FIFO
// or a device in its place would wait for a writer), checked through that descriptor and read through it, so
// that the file read is the file checked.
std::vector<int16_t> readMonoSamples(const std::string& path, int& sampleRate, std::string& problem)
{
    ReadableFile descriptor = openForReading(path, "Sound file", static_cast<std::uint64_t>(soundFileMaxBytes));
    const auto tooLarge = [&problem] {
        problem = "is larger than the " + std::to_string(soundFileMaxBytes >> 20) + " MB a sound of the game may take";
    };
    switch (descriptor.refusalKind()) {
    case ReadRefusal::none: break;
    case ReadRefusal::cannotOpen: problem = "cannot be opened (" + descriptor.reason() + ")"; return {};
    case ReadRefusal::notRegularFile: problem = "is not a regular file"; return {};
    case ReadRefusal::tooLarge: tooLarge(); return {};
    case ReadRefusal::systemCall: problem = "cannot be examined (" + descriptor.reason() + ")"; return {};
    }
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(descriptor.fd(), SFM_READ, &info, SF_FALSE);
    if (file == nullptr) {
        problem = std::string("cannot be read as a sound (") + sf_strerror(nullptr) + ")";
        return {};
    }
    std::vector<int16_t> mono;
    // A compressed file may hold more than its size: no more samples than a file of the limit would hold.
    const bool fits = info.frames > 0 && info.channels > 0 &&
                      info.frames <= soundFileMaxBytes / static_cast<long long>(sizeof(int16_t)) / info.channels;
    if (fits && info.samplerate > 0) {
        std::vector<int16_t> interleaved(static_cast<std::size_t>(info.frames) *
                                         static_cast<std::size_t>(info.channels));
        const sf_count_t read = sf_readf_short(file, interleaved.data(), info.frames);
        mono.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)));
        for (std::size_t frame = 0; frame < mono.size(); ++frame) {
            int sum = 0;
            for (int c = 0; c < info.channels; ++c) {
                sum += interleaved[frame * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
            }
            mono[frame] = static_cast<int16_t>(sum / info.channels);
        }
    }
    sf_close(file);
    sampleRate = info.samplerate;
    if (info.frames > 0 && info.channels > 0 && !fits) {
        tooLarge();
    } else if (mono.empty()) {
        problem = "cannot be read as a sound (it holds no sound)";
    }
    if (!problem.empty()) mono.clear();
    return mono;
}

}  // namespace

std::string soundFileName(SceneEventKind kind)
{
    return std::string("assets/sounds/") + effectFiles[static_cast<std::size_t>(kind)];
}

float strikeGain(float strength)
{
    return 0.3f + 0.7f * std::clamp(strength, 0.0f, 1.0f);
}

// What the set-up thread works on and makes. The player and the thread share it: a player that stops waiting
// for a set-up that does not end leaves it (and the device) to the thread and to the process's end.
struct SoundSetUp {
    // Given before the thread starts.
    ALCdevice* device = nullptr;
    std::array<std::string, soundEffectCount> paths;  // "" for an effect whose file is missing
    // Made by the thread, and read by the player only once done is set.
    ALCcontext* context = nullptr;
    void* readDeviceClock = nullptr;
    std::array<ALuint, soundEffectCount> buffers{};
    std::array<ALuint, soundSourceCount> sources{};
    std::string deviceWarning;                                 // the set-up failed as a whole
    std::array<std::string, soundEffectCount> effectWarnings;  // what silences each effect
    double ms = 0.0;

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

namespace {

// Reads one effect's file and hands it to OpenAL, or tells in its warning why the effect stays silent.
void loadEffect(SoundSetUp& state, std::size_t kind)
{
    const std::string& path = state.paths[kind];
    if (path.empty()) return;  // told as missing already
    std::string& warning = state.effectWarnings[kind];
    try {
        int sampleRate = 0;
        std::string problem;
        const std::vector<int16_t> samples = readMonoSamples(path, sampleRate, problem);
        if (samples.empty()) {
            warning = "Sound file " + path + " " + problem + ": its effect stays silent";
            return;
        }
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                     sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            warning = "Sound file " + path + " could not be handed to the audio device: its effect stays silent";
            return;
        }
        state.buffers[kind] = buffer;
    } catch (const std::exception& error) {
        // Short of memory, say: this effect alone stays silent.
        warning = "Sound file " + path + " could not be loaded (" + error.what() + "): its effect stays silent";
    }
}

// The set-up thread's work: the mixer, the sources and every effect found. Throws nothing.
void setUpSound(SoundSetUp& state)
{
    const auto start = std::chrono::steady_clock::now();
    try {
        state.context = alcCreateContext(state.device, nullptr);
        if (state.context == nullptr || alcMakeContextCurrent(state.context) == ALC_FALSE) {
            state.deviceWarning = "The audio device could not be set up: the game plays on without sound";
            if (state.context != nullptr) alcDestroyContext(state.context);
            state.context = nullptr;
            const QuietStandardError quiet;
            alcCloseDevice(state.device);
            state.device = nullptr;
            return;
        }
        if (alcIsExtensionPresent(state.device, "ALC_SOFT_device_clock") == ALC_TRUE) {
            state.readDeviceClock = alcGetProcAddress(state.device, "alcGetInteger64vSOFT");
        }
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alListenerf(AL_GAIN, 0.0f);  // until the first frame that finds the set-up done
        alGenSources(static_cast<ALsizei>(state.sources.size()), state.sources.data());
        for (const ALuint source : state.sources) {
            alSourcef(source, AL_REFERENCE_DISTANCE, soundReferenceDistance);
            alSourcef(source, AL_ROLLOFF_FACTOR, soundRolloffFactor);
            alSourcef(source, AL_MAX_DISTANCE, soundMaxDistance);
        }
        for (std::size_t effect = 0; effect < soundEffectCount; ++effect) loadEffect(state, effect);
    } catch (const std::exception& error) {
        state.deviceWarning =
            std::string("The sound could not be set up (") + error.what() + "): the game plays on without sound";
    }
    state.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::size_t sourceToTake(std::span<const bool> playing, std::span<const uint64_t> startOrder)
{
    std::size_t oldest = 0;
    for (std::size_t i = 0; i < playing.size(); ++i) {
        if (!playing[i]) return i;
        if (startOrder[i] < startOrder[oldest]) oldest = i;
    }
    return oldest;
}

SoundPlayer::SoundPlayer(float volume) : volume(std::clamp(volume, 0.0f, 1.0f))
{
    // First what may end the game, on this thread: the lookup of every effect's file (fatal when one is found
    // at several places, as for every asset).
    auto state = std::make_shared<SoundSetUp>();
    for (std::size_t effect = 0; effect < soundEffectCount; ++effect) {
        const std::string name = effectFileName(effect);
        state->paths[effect] = findAssetPath(name);
        if (state->paths[effect].empty()) {
            state->effectWarnings[effect] = "Sound file " + name + " is missing: its effect stays silent";
        }
    }
    // OpenAL's own log lines (it reads this when first called) would reach the console beside ours.
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    {
        const QuietStandardError quiet;
        state->device = alcOpenDevice(nullptr);
    }
    if (state->device == nullptr) {
        logWarning("No audio device could be opened: the game plays on without sound");
        return;
    }
    try {
        setupDeadline = std::chrono::steady_clock::now() + soundSetUpWaitLimit;
        setup = std::thread([state] {
            setUpSound(*state);
            {
                const std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->finished.notify_all();
        });
        pending = std::move(state);
    } catch (const std::system_error& error) {
        logWarning("The sound's set-up could not be started (" << error.what() << "): the game plays on without sound");
        const QuietStandardError quiet;
        alcCloseDevice(state->device);
    }
}

bool SoundPlayer::settled(bool wait)
{
    if (!pending) return true;  // no device, or seen already
    {
        std::unique_lock lock(pending->mutex);
        if (wait) pending->finished.wait_until(lock, setupDeadline, [this] { return pending->done; });
        if (!pending->done) {
            if (!wait && std::chrono::steady_clock::now() < setupDeadline) return false;
            lock.unlock();
            // Closing the device under a thread still using it could take the game down: both are left to the
            // process's end.
            setup.detach();
            pending.reset();
            logWarning("Sound: the set-up did not finish within " << soundSetUpWaitLimit.count()
                                                                  << " s: the game plays on without sound");
            return true;
        }
    }
    setup.join();
    const SoundSetUp& done = *pending;
    if (!done.deviceWarning.empty()) logWarning(done.deviceWarning);
    if (done.context != nullptr) {
        for (const std::string& warning : done.effectWarnings) {
            if (!warning.empty()) logWarning(warning);
        }
        device = done.device;
        context = done.context;
        readDeviceClock = done.readDeviceClock;
        buffers = done.buffers;
        sources = done.sources;
        logInfo("Sound: mixer ready and effects loaded in " + std::to_string(std::lround(done.ms)) +
                " ms, beside the first frames");
    }
    pending.reset();
    if (context != nullptr) setMuted(muted);
    return true;
}

bool SoundPlayer::hasDevice()
{
    settled(true);
    return context != nullptr;
}

bool SoundPlayer::hasEffect(SceneEventKind kind)
{
    settled(true);
    return buffers[static_cast<std::size_t>(kind)] != 0;
}

bool SoundPlayer::hasHitConfirmation()
{
    settled(true);
    return buffers[hitConfirmation] != 0;
}

SoundPlayer::~SoundPlayer()
{
    // A run shorter than the set-up still prints what it found.
    settled(true);
    if (context == nullptr) return;
    alSourceStopv(static_cast<ALsizei>(sources.size()), sources.data());
    alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
    for (const ALuint buffer : buffers) {
        if (buffer != 0) alDeleteBuffers(1, &buffer);
    }
    const QuietStandardError quiet;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

void SoundPlayer::setMuted(bool mute)
{
    muted = mute;
    if (settled(false) && context != nullptr) alListenerf(AL_GAIN, muted ? 0.0f : volume);
}

void SoundPlayer::setVolume(float newVolume)
{
    volume = std::clamp(newVolume, 0.0f, 1.0f);
    setMuted(muted);
}

ALuint SoundPlayer::takeSource()
{
    std::array<bool, soundSourceCount> playing{};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ALint state = AL_STOPPED;
        alGetSourcei(sources[i], AL_SOURCE_STATE, &state);
        playing[i] = state == AL_PLAYING;
    }
    const std::size_t taken = sourceToTake(playing, sourceStarts);
    if (playing[taken]) alSourceStop(sources[taken]);
    sourceStarts[taken] = ++startsSoFar;
    return sources[taken];
}

double SoundPlayer::mixedSeconds()
{
    settled(true);
    if (context == nullptr || readDeviceClock == nullptr) return -1.0;
    ALCint64SOFT nanoseconds = -1;
    reinterpret_cast<LPALCGETINTEGER64VSOFT>(readDeviceClock)(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    return nanoseconds < 0 ? -1.0 : static_cast<double>(nanoseconds) / 1e9;
}

void SoundPlayer::play(const glm::mat4& view, const std::vector<SceneEvent>& events)
{
    if (!settled(false) || context == nullptr) return;
    const glm::mat4 camera = glm::inverse(view);
    const glm::vec3 position(camera[3]);
    const glm::vec3 forward = -glm::vec3(camera[2]);
    const glm::vec3 up(camera[1]);
    const ALfloat orientation[] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListenerfv(AL_ORIENTATION, orientation);
    for (const SceneEvent& event : events) {
        float gain = 1.0f;
        float pitch = 1.0f;
        if (isStrike(event.kind)) {
            // Bounces in a row differ a little in pitch as well as in strength, so a rally never clicks alike.
            gain = strikeGain(event.strength);
            pitch = 0.94f + 0.03f * static_cast<float>(strikeCount++ * 3u % 5u);
        }
        start(static_cast<std::size_t>(event.kind), event.position, heardAtTheListener(event.kind), gain, pitch);
        // The chime tells where the target was; the confirmation, at the player's ear, that the shot was theirs.
        if (event.kind == SceneEventKind::targetStruck) start(hitConfirmation, {}, true, 1.0f, 1.0f);
    }
}

void SoundPlayer::start(std::size_t effect, const glm::vec3& position, bool atListener, float gain, float pitch)
{
    const ALuint buffer = buffers[effect];
    if (buffer == 0) return;
    const ALuint source = takeSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source, AL_GAIN, gain);
    alSourcef(source, AL_PITCH, pitch);
    alSourcei(source, AL_SOURCE_RELATIVE, atListener ? AL_TRUE : AL_FALSE);
    const glm::vec3 at = atListener ? glm::vec3(0.0f) : position;
    alSource3f(source, AL_POSITION, at.x, at.y, at.z);
    alSourcePlay(source);
}
