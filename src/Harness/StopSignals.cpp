// Signals that ask a run to end from outside, taken by the main thread between frames and in every wait on the
// world outside.
#include "StopSignals.h"

#include "ConsoleOutput.h"
#include "StopSignalWatch.h"

#include <cstdio>
#include <iostream>

namespace {

bool gTaken = false;

}  // namespace

void watchStopSignals()
{
    stop_signal_watch::watch();
    taldor_log::routeConsoleOutput();
}

int stopSignal()
{
    return stop_signal_watch::noted();
}

bool takeStopSignal()
{
    const int signal = stop_signal_watch::noted();
    if (signal == 0 || gTaken) return false;
    gTaken = true;
    // A further stop signal, and the end of the watchdog's deadline, end the game at once from the watchdog.
    stop_signal_watch::announce();
    return true;
}

void endByStopSignal()
{
    const int signal = stop_signal_watch::noted();
    if (signal == 0) return;
    takeStopSignal();
    std::cout.flush();
    std::fflush(nullptr);
    stop_signal_watch::endBySignal(signal);
}

const char* stopSignalName(int signal)
{
    return stop_signal_watch::signalName(signal);
}
