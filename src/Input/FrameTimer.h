// The game's clocks: the frame timer (the time between two frames in whole milliseconds of a monotonic clock)
// and a stopwatch for measuring phases, with the record of the start-up phases it measures.
#pragma once

#include <cstdint>

// Frame times are whole milliseconds (recordings and scripts hold them so); the part of a millisecond that a
// frame leaves over carries into the next, so the frames' times add up to the clock's to within a millisecond at
// any frame rate.
struct FrameTimer {
    int64_t now = 0;          // nanoseconds of the monotonic clock at the last tick
    int64_t previous = 0;     // nanoseconds at the tick before
    float frameTimeMs = 0.f;  // whole milliseconds; a frame shorter than what is left of one counts as 0
    int64_t carryNs = 0;      // the clock's time not yet given to any frame, under a millisecond

    void start();  // previous = 0, now = the clock, nothing carried
    void tick();   // previous = now, now = the clock, frameTimeMs from their difference and the carry
    // After a pause (a hidden window): now = the clock, the rest kept, so that the next tick measures from here
    // and the paused time never reaches the simulation as one giant frame.
    void resume();

    // The same with the clock reading given in nanoseconds.
    void startAt(int64_t clockNs);
    void tickAt(int64_t clockNs);
    void resumeAt(int64_t clockNs);
};

int64_t monotonicClockNs();

// Monotonic wall clock in milliseconds since construction or the last lap.
class Stopwatch {
public:
    Stopwatch();
    double elapsedMs() const;
    // Milliseconds since the last lap (or construction), and starts the next lap.
    double lapMs();
    // Leaves the given milliseconds out of what is measured, as if the clock had stood still for them.
    void discountMs(double ms);

private:
    int64_t startNs;
};

// Wall-clock milliseconds of each start-up phase, as a stopwatch measures them: the first by the entry point,
// the others by the scene's assembly.
struct StartupPhaseTimes {
    double windowAndDeviceMs = 0.0;   // window, instance, device, swapchain, framework
    double pipelinesMs = 0.0;         // the object pipelines, compiled
    double texturesAndNoiseMs = 0.0;  // DDS textures, noise texture, samplers
    double lightmapBakeMs = 0.0;      // room mesh and the lightmap bake
    double sceneObjectsMs = 0.0;      // everything else: buffers, meshes, model, cameras, bodies, targets
    double soundMs = 0.0;             // the audio device opened (the rest of the sound's set-up runs beside)
};
