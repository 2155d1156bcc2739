// The run's sound.
#include "GameSound.h"

#include "Input.h"
#include "Scene.h"

// Keeps a game clock beside the sound player, frame by frame: beforeFrame, startFrame, play, and
// finish after the last frame. A headless run leaves both optionals empty, so the other methods
// touch no sound.
GameSound::GameSound(const RunOptions& run, const GameSettings& settings, StartupPhaseTimes& startup)
{
    if (run.headless) return;
    const Stopwatch loading;
    sound_.emplace(settings.volume);
    startup.soundMs = loading.elapsedMs();
    if (run.paceToSound) pacing_.emplace(*sound_);
}

void GameSound::beforeFrame()
{
    if (pacing_) pacing_->beforeFrame(gameSeconds_);
}

void GameSound::startFrame(float frameTimeMs)
{
    // After 1.0 s of play, a 16 ms frame starts at 1.0 and moves the clock to 1.016.
    frameStartSeconds_ = gameSeconds_;
    gameSeconds_ += double{frameTimeMs} / 1000.0;
}

void GameSound::play(FramePhaseTimes& phases)
{
    if (!sound_) return;
    const Stopwatch soundClock;
    sound_->setMuted(inputState().muted);
    sound_->play(shownCameraView(), sceneEvents());
    phases.soundMs = soundClock.elapsedMs();
    if (pacing_) pacing_->afterSounds(frameStartSeconds_);
}

void GameSound::finish()
{
    if (pacing_) pacing_->finish(gameSeconds_);
}

void GameSound::setVolume(float volume)
{
    if (sound_) sound_->setVolume(volume);
}

bool GameSound::knownSilent()
{
    // False in a headless run too, which has no player to ask.
    return sound_ && sound_->knownSilent();
}
