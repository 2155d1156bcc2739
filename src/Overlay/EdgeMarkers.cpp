// Markers at the screen's edge for the targets out of view.
#include "EdgeMarkers.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::vector<EdgeMarker> edgeMarkers(const glm::mat4& viewProjection, const glm::vec3& eye,
                                    const std::vector<glm::vec3>& targets, glm::vec2 size, float inset)
{
    std::vector<EdgeMarker> markers;
    const glm::vec2 half = size * 0.5f;
    // The frame the markers sit on, as half extents around the centre; never inverted by a large inset.
    const glm::vec2 reach = glm::max(half - glm::vec2(inset), glm::vec2(1.0f));
    for (const glm::vec3& target : targets) {
        const glm::vec4 clip = viewProjection * glm::vec4(target, 1.0f);
        const bool inFront = clip.w > 1e-6f;
        if (inFront && std::abs(clip.x) <= clip.w && std::abs(clip.y) <= clip.w) continue;
        // The side a target lies on is the sign of its clip x and y whichever side of the eye it is: in front,
        // dividing by w keeps it; behind, w is negative and the division would turn it over, so it is left out.
        glm::vec2 offset = glm::vec2(clip.x, clip.y) * half;
        if (inFront) offset /= clip.w;
        const float length = glm::length(offset);
        const glm::vec2 direction = length > 1e-4f * size.y ? offset / length : glm::vec2(0.0f, 1.0f);
        // Along the direction from the centre to the first edge of the inset frame it meets.
        constexpr float never = std::numeric_limits<float>::infinity();
        const float alongX = std::abs(direction.x) > 1e-6f ? reach.x / std::abs(direction.x) : never;
        const float alongY = std::abs(direction.y) > 1e-6f ? reach.y / std::abs(direction.y) : never;
        const float distance = glm::length(target - eye);
        const float closeness =
            std::clamp((markerFarDistance - distance) / (markerFarDistance - markerNearDistance), 0.0f, 1.0f);
        markers.push_back(EdgeMarker{half + direction * std::min(alongX, alongY), direction, closeness});
    }
    return markers;
}
