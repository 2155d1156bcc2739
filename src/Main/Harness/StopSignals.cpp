// Signals that ask a run to end from outside, turned into a close request between frames.
#include "StopSignals.h"

#include "Log.h"

#include <csignal>
#include <cstdio>
#include <iostream>

namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one thing a handler can safely do is note the signal; nothing else reaches it.
volatile std::sig_atomic_t gStopSignal = 0;

void noteStopSignal(int signal)
{
    gStopSignal = signal;
}

void setAction(int signal, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

void watchStopSignals()
{
    // SA_RESETHAND: the handler notes the first one and the same signal again ends the game.
    for (const int signal : stopSignals) setAction(signal, noteStopSignal, SA_RESTART | SA_RESETHAND);
}

int stopSignal()
{
    return gStopSignal;
}

bool takeStopSignal()
{
    static bool taken = false;
    if (gStopSignal == 0 || taken) return false;
    taken = true;
    for (const int signal : stopSignals) setAction(signal, SIG_DFL, 0);
    logInfo("Received " << stopSignalName(gStopSignal) << ": the run ends as for a close request");
    return true;
}

void endByStopSignal()
{
    const int signal = gStopSignal;
    if (signal == 0) return;
    std::cout.flush();
    std::fflush(nullptr);
    setAction(signal, SIG_DFL, 0);
    // Delivered at once: it is not blocked, and its default action ends the process.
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
