// Signals that ask a run to end from outside, taken by the main thread between frames and in every wait on the
// world outside.
#include "StopSignals.h"

#include "ConsoleOutput.h"
#include "Log.h"
#include "StopSignalWatch.h"

#include <csignal>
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
    logInfo("Received " << stopSignalName(signal) << ": the run ends as for a close request");
    // From here on another stop signal takes its default action on this thread: the game ends at once.
    stop_signal_watch::release();
    return true;
}

void endByStopSignal()
{
    const int signal = stop_signal_watch::noted();
    if (signal == 0) return;
    takeStopSignal();
    std::cout.flush();
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Delivered at once: it is not blocked on this thread, and its default action ends the process.
    std::raise(signal);
}

const char* stopSignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "another signal";
    }
}
