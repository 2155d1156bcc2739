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
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const glm::vec3& target = targets[index];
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
        markers.push_back(EdgeMarker{half + direction * std::min(alongX, alongY), direction, closeness, index});
    }
    return markers;
}

std::optional<float> secondsToReach(glm::vec3 position, glm::vec3 velocity, glm::vec3 player, float reach)
{
    // The first t >= 0 with |position + velocity t - player| = reach: the smaller root of a t^2 + 2 b t + c.
    const glm::vec3 offset = position - player;
    const float c = glm::dot(offset, offset) - reach * reach;
    if (c <= 0.0f) return 0.0f;
    const float a = glm::dot(velocity, velocity);
    const float b = glm::dot(offset, velocity);
    if (a <= 0.0f || b >= 0.0f) return std::nullopt;  // standing, or moving away
    const float discriminant = b * b - a * c;
    if (discriminant < 0.0f) return std::nullopt;  // passing wide
    return (-b - std::sqrt(discriminant)) / a;
}

std::vector<EdgeMarker> stackedEdgeMarkers(const glm::mat4& viewProjection, const glm::vec3& eye,
                                           const std::vector<MovingTarget>& targets, glm::vec3 player, float reach,
                                           glm::vec2 size, float inset)
{
    std::vector<glm::vec3> positions;
    positions.reserve(targets.size());
    for (const MovingTarget& target : targets) positions.push_back(target.position);
    std::vector<EdgeMarker> markers = edgeMarkers(viewProjection, eye, positions, size, inset);
    for (EdgeMarker& marker : markers) {
        const MovingTarget& target = targets[marker.target];
        const std::optional<float> seconds = secondsToReach(target.position, target.velocity, player, reach);
        marker.closingIn = seconds && *seconds <= closingInSeconds;
    }
    // The nearest first, so that each stack is led by its nearest target; equals keep the targets' order.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const EdgeMarker& a, const EdgeMarker& b) { return a.closeness > b.closeness; });
    const float stackCosine = std::cos(glm::radians(markerStackDegrees));
    std::vector<EdgeMarker> stacks;
    for (const EdgeMarker& marker : markers) {
        const auto stack = std::find_if(stacks.begin(), stacks.end(), [&](const EdgeMarker& leader) {
            return glm::dot(leader.direction, marker.direction) >= stackCosine;
        });
        if (stack == stacks.end()) {
            stacks.push_back(marker);
        } else {
            stack->count += marker.count;
            stack->closingIn = stack->closingIn || marker.closingIn;
        }
    }
    std::sort(stacks.begin(), stacks.end(),
              [](const EdgeMarker& a, const EdgeMarker& b) { return a.target < b.target; });
    return stacks;
}
