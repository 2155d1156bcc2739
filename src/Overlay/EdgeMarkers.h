// Where the targets out of view are: one marker at the screen's edge for each, in its direction from the screen's
// centre, larger and stronger the nearer the target; for a player, the markers of targets in nearly one direction
// stacked into one with a count, and a target that will reach the player soon on its course told apart. Plain
// geometry, no GPU.
#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <optional>
#include <vector>

struct EdgeMarker {
    glm::vec2 position{0.0f};   // pixels from the top left, on the frame inset from the edges
    glm::vec2 direction{0.0f};  // unit vector from the screen's centre towards the target, y down
    float closeness = 0.0f;     // 1 at markerNearDistance or nearer, 0 at markerFarDistance or farther
    std::size_t target = 0;     // the index of its target (of a stack: of its nearest) in the list given
    std::size_t count = 1;      // the targets it stands for
    bool closingIn = false;     // one of them reaches the player within closingInSeconds on its course
};

// World distances over which a marker fades from strongest to weakest.
inline constexpr float markerNearDistance = 3.0f;
inline constexpr float markerFarDistance = 35.0f;

// The marker of each target that lies out of view (behind the eye, or outside the frame), in the order given;
// none for a target in view. viewProjection: projection times view with clip-space y down (as drawn); eye: the
// camera's position, for the distances; size: the frame in pixels; inset: the markers' distance from its edges.
// A target straight behind the eye is marked at the bottom edge.
std::vector<EdgeMarker> edgeMarkers(const glm::mat4& viewProjection, const glm::vec3& eye,
                                    const std::vector<glm::vec3>& targets, glm::vec2 size, float inset);

// How soon a target is told as closing in, and how near in direction two markers must be to stack.
inline constexpr float closingInSeconds = 3.0f;
inline constexpr float markerStackDegrees = 12.0f;

// The seconds until a target at position, moving in a straight line with velocity (units per second), first comes
// within reach of player; none when its course passes wide or leads away. Zero when it is within reach already.
std::optional<float> secondsToReach(glm::vec3 position, glm::vec3 velocity, glm::vec3 player, float reach);

// A target as a player's markers see it: where it is and how it moves.
struct MovingTarget {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};  // units per second
};

// The player's markers: edgeMarkers of the targets, each closing in when its target reaches player (within reach)
// in closingInSeconds or less, then stacked: a marker within markerStackDegrees in direction of a nearer one's is
// counted into it (the nearest of a stack leads, and it closes in when any of its targets does). The stacks in
// the order of their leading targets.
std::vector<EdgeMarker> stackedEdgeMarkers(const glm::mat4& viewProjection, const glm::vec3& eye,
                                           const std::vector<MovingTarget>& targets, glm::vec3 player, float reach,
                                           glm::vec2 size, float inset);
