// Frames held to the mixer's clock.
#include "MixPacing.h"

#include "Log.h"
#include "SoundPlayer.h"
#include "StopSignalWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

MixPacing::MixPacing(SoundPlayer& player) : player(player) {}

bool MixPacing::waitForMix(double mixSeconds)
{
    double mixed = player.mixedSeconds();
    if (mixed >= mixSeconds) return true;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(mixSeconds - mixed + spareSeconds);
    while (mixed < mixSeconds) {
        // A run asked to stop ends as soon as it can; what the mix still lacks no longer matters.
        if (stop_signal_watch::noted() != 0) return false;
        if (std::chrono::steady_clock::now() > deadline) {
            logWarning("Sound: the mix stood still at " + seconds(mixed) + " s, short of " + seconds(mixSeconds) +
                       " s: the frames no longer wait for it");
            active = false;
            return false;
        }
        // The mixer moves on in blocks of some milliseconds: a millisecond's nap misses little of one.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mixed = player.mixedSeconds();
    }
    return true;
}

void MixPacing::beforeFrame(double gameSeconds)
{
    if (!started) {
        started = true;
        if (!player.hasDevice()) return;  // waits for the set-up; told already when there is no device
        origin = player.mixedSeconds();
        if (origin < 0.0) {
            logWarning("Sound: the audio device keeps no mix clock: --pace_to_sound paces nothing");
            return;
        }
        active = true;
        logInfo("Sound: frames paced to the mix, game time 0 at mix time " + seconds(origin) + " s");
    }
    if (active) waitForMix(origin + gameSeconds);
}

void MixPacing::afterSounds(double gameSeconds)
{
    if (active) mostBehind = std::max(mostBehind, player.mixedSeconds() - (origin + gameSeconds));
}

void MixPacing::finish(double gameSeconds)
{
    if (!active || !waitForMix(origin + gameSeconds)) return;
    logInfo("Sound: the mix reached the game's end at mix time " + seconds(player.mixedSeconds()) +
            " s; the frames' effects started at most " + seconds(mostBehind) + " s behind the game's timeline");
}
