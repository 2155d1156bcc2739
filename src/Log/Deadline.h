// Time left until a deadline, as the system's waits (poll(2)) take it.
#pragma once

#include <chrono>

// Milliseconds left until deadline, rounded up and at least 0 (a deadline passed), for poll(2); -1 (no limit)
// when deadline is null.
int msUntil(const std::chrono::steady_clock::time_point* deadline);
int msUntil(std::chrono::steady_clock::time_point deadline);
