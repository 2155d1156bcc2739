// The game's sound through OpenAL, with the effects read by libsndfile.
#include "SoundPlayer.h"

#include "Log.h"
#include "PathUtils.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
// Empty, with the reason in problem, when libsndfile cannot read it as a sound.
std::vector<int16_t> readMonoSamples(const std::string& path, int& sampleRate, std::string& problem)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        problem = sf_strerror(nullptr);
        return {};
    }
    std::vector<int16_t> mono;
    if (info.frames > 0 && info.channels > 0 && info.samplerate > 0) {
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
    if (mono.empty()) problem = "it holds no sound";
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

SoundPlayer::SoundPlayer(float volume) : volume(std::clamp(volume, 0.0f, 1.0f))
{
    // OpenAL's own log lines (it reads this when first called) would reach the console beside ours.
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    {
        const QuietStandardError quiet;
        device = alcOpenDevice(nullptr);
    }
    if (device == nullptr) {
        logWarning("No audio device could be opened: the game plays on without sound");
        return;
    }
    setup = std::thread([this] {
        try {
            setUp();
        } catch (...) {
            setupFailure = std::current_exception();  // a fatal lookup error: the main thread passes it on
        }
        setupDone.store(true, std::memory_order_release);
    });
}

void SoundPlayer::setUp()
{
    const auto start = std::chrono::steady_clock::now();
    context = alcCreateContext(device, nullptr);
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        setupWarnings.emplace_back("The audio device could not be set up: the game plays on without sound");
        if (context != nullptr) alcDestroyContext(context);
        context = nullptr;
        const QuietStandardError quiet;
        alcCloseDevice(device);
        device = nullptr;
        return;
    }
    if (alcIsExtensionPresent(device, "ALC_SOFT_device_clock") == ALC_TRUE) {
        readDeviceClock = alcGetProcAddress(device, "alcGetInteger64vSOFT");
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListenerf(AL_GAIN, 0.0f);  // until the first frame that finds the set-up done
    alGenSources(static_cast<ALsizei>(sources.size()), sources.data());
    for (const ALuint source : sources) {
        alSourcef(source, AL_REFERENCE_DISTANCE, soundReferenceDistance);
        alSourcef(source, AL_ROLLOFF_FACTOR, soundRolloffFactor);
        alSourcef(source, AL_MAX_DISTANCE, soundMaxDistance);
    }
    for (std::size_t kind = 0; kind < sceneEventKindCount; ++kind) loadEffect(static_cast<SceneEventKind>(kind));
    setupMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool SoundPlayer::settled(bool wait, bool rethrow)
{
    if (!setup.joinable()) return true;  // no device, or seen already
    if (!wait && !setupDone.load(std::memory_order_acquire)) return false;
    setup.join();
    for (const std::string& warning : setupWarnings) logWarning(warning);
    setupWarnings.clear();
    if (setupFailure && rethrow) std::rethrow_exception(setupFailure);
    if (context != nullptr && !setupFailure) {
        logInfo("Sound: mixer ready and effects loaded in " + std::to_string(std::lround(setupMs)) +
                " ms, beside the first frames");
        setMuted(muted);
    }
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

SoundPlayer::~SoundPlayer()
{
    // A run shorter than the set-up still prints what it found.
    settled(true, false);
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

void SoundPlayer::loadEffect(SceneEventKind kind)
{
    const std::string name = soundFileName(kind);
    const std::string path = findAssetPath(name);
    if (path.empty()) {
        setupWarnings.push_back("Sound file " + name + " is missing: its effect stays silent");
        return;
    }
    int sampleRate = 0;
    std::string problem;
    const std::vector<int16_t> samples = readMonoSamples(path, sampleRate, problem);
    if (samples.empty()) {
        setupWarnings.push_back("Sound file " + path + " cannot be read as a sound (" + problem +
                                "): its effect stays silent");
        return;
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                 sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        setupWarnings.push_back("Sound file " + path +
                                " could not be handed to the audio device: its effect stays silent");
        return;
    }
    buffers[static_cast<std::size_t>(kind)] = buffer;
}

void SoundPlayer::setMuted(bool mute)
{
    muted = mute;
    if (settled(false) && context != nullptr) alListenerf(AL_GAIN, muted ? 0.0f : volume);
}

ALuint SoundPlayer::takeSource()
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const ALuint source = sources[(nextSource + i) % sources.size()];
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) {
            nextSource = (nextSource + i + 1) % sources.size();
            return source;
        }
    }
    const ALuint oldest = sources[nextSource];
    nextSource = (nextSource + 1) % sources.size();
    alSourceStop(oldest);
    return oldest;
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
        const ALuint buffer = buffers[static_cast<std::size_t>(event.kind)];
        if (buffer == 0) continue;
        const ALuint source = takeSource();
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        float gain = 1.0f;
        float pitch = 1.0f;
        if (isStrike(event.kind)) {
            // Bounces in a row differ a little in pitch as well as in strength, so a rally never clicks alike.
            gain = strikeGain(event.strength);
            pitch = 0.94f + 0.03f * static_cast<float>(strikeCount++ * 3u % 5u);
        }
        alSourcef(source, AL_GAIN, gain);
        alSourcef(source, AL_PITCH, pitch);
        const bool atListener = heardAtTheListener(event.kind);
        alSourcei(source, AL_SOURCE_RELATIVE, atListener ? AL_TRUE : AL_FALSE);
        const glm::vec3 at = atListener ? glm::vec3(0.0f) : event.position;
        alSource3f(source, AL_POSITION, at.x, at.y, at.z);
        alSourcePlay(source);
    }
}
