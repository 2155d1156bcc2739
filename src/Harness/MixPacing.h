// Frames held to the sound's mix (the --pace_to_sound option): a run that records what the game plays hears
// every frame's effects at their place on the game's timeline, however much faster or slower than the game's
// clock the machine runs. The mix follows the real clock; the game's frames follow their own (a fixed frame
// time, say): no frame is let run ahead of the mix, and the run ends only once the mix has caught up with it.
// What that guarantees, and no more: the mixer's clock moves a whole block at a time (some 20 ms), and a frame's
// effects are mixed from the first block the mixer makes after they were started. So they are heard never
// before the frame's place in the mix (the frame waited for the mix to reach it), and no later than where the
// mix stood once they were started (afterSounds); within that span they fall at the first block boundary at or
// after the frame's place, or a block or more later where the frame's work did not beat the mixer to its next
// block, run by run.
#pragma once

class SoundPlayer;

class MixPacing {
public:
    // Paces nothing where the player has no device (a WARNING line where its device keeps no mix clock).
    explicit MixPacing(SoundPlayer& player);

    // Before each frame; gameSeconds: the game time the frames before it took (0 before the first). The first
    // call waits for the sound's set-up, so that no effect of the run is lost, and takes the mix time at which
    // game time 0 falls (told in a LOG line); every call then waits until the mix has reached that point plus
    // gameSeconds.
    void beforeFrame(double gameSeconds);
    // After the frame's effects were started; gameSeconds: the game time at the frame's start, as given to
    // beforeFrame. Keeps how far behind its place on the game's timeline the mix had gone by then: the frame's
    // effects are heard no later than that.
    void afterSounds(double gameSeconds);
    // Once the last frame is done, before the device closes; gameSeconds: the game time of every frame. Waits
    // until the mix has reached the end of the last frame, then tells in a LOG line where the mix ended and how
    // far behind the game's timeline the frames' effects started at most.
    void finish(double gameSeconds);

    // Each wait ends after what is due on the real clock and this much more: a mix that stands still longer
    // ends the pacing (a WARNING line) rather than holding the game.
    static constexpr double spareSeconds = 5.0;

private:
    // Waits until the mix has reached mixSeconds or the wait's deadline has passed; false after the deadline.
    bool waitForMix(double mixSeconds);

    SoundPlayer& player;
    bool started = false;
    bool active = false;
    double origin = 0.0;  // the mix time at which the first frame started
    double mostBehind = 0.0;
};
