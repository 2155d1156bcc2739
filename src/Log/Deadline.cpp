// Time left until a deadline.
#include "Deadline.h"

#include <algorithm>
#include <climits>

// Rounds up so that 0.4 ms left gives 1, not a 0 that would make poll(2) return before the
// deadline; huge waits stop at INT_MAX.
int msUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

int msUntil(const std::chrono::steady_clock::time_point* deadline)
{
    return deadline == nullptr ? -1 : msUntil(*deadline);
}
