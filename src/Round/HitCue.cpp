// The hit cue's clock.
#include "HitCue.h"

#include <algorithm>

// Restarts the countdown on a strike without subtracting that frame's time, otherwise runs it down
// and stops at zero.
void HitCue::advance(float frameMs, std::span<const SceneEvent> events)
{
    const bool struck = std::any_of(events.begin(), events.end(),
                                    [](const SceneEvent& event) { return event.kind == SceneEventKind::targetStruck; });
    remainingMs_ = struck ? hitCueMs : std::max(remainingMs_ - frameMs, 0.0f);
}
