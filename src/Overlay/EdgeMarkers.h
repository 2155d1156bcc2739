// Where the targets out of view are: one marker at the screen's edge for each, in its direction from the screen's
// centre, larger and stronger the nearer the target. Plain geometry, no GPU.
#pragma once

#include <glm/glm.hpp>

#include <vector>

struct EdgeMarker {
    glm::vec2 position{0.0f};   // pixels from the top left, on the frame inset from the edges
    glm::vec2 direction{0.0f};  // unit vector from the screen's centre towards the target, y down
    float closeness = 0.0f;     // 1 at markerNearDistance or nearer, 0 at markerFarDistance or farther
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
