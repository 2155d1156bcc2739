// Where the overlay puts things, without a GPU: the markers of the targets out of view and the text's size.
#include "EdgeMarkers.h"
#include "OverlayText.h"
#include "PerspectiveMatrix.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Checks the overlay's layout rules as plain calculations: each test runs a table of inputs
// through one function and compares the returned values, with SCOPED_TRACE naming the row that
// fails. The marker tests share one camera and one 800 x 600 frame, so a world position can be
// followed by hand to a pixel on the frame's edge. They build up from single markers, through the
// time a moving target needs to arrive, to stacks that combine both. The remaining tests cover the
// font size, which overlay parts are drawn and when the key line shows. No state passes between
// tests, so they can run in any order.
constexpr float width = 800.0f;
constexpr float height = 600.0f;
// With this inset, markers lie on the rectangle from 20 to 780 across and from 20 to 580 down.
constexpr float inset = 20.0f;

// The game's projection (60 degrees up and down, clip-space y down) at the frame's aspect, from an eye at the origin
// looking along -z with y up.
glm::mat4 cameraViewProjection()
{
    const glm::mat4 projection = createPerspectiveMatrix(glm::radians(60.0f), width / height, 0.1f, 100.0f);
    // This view leaves coordinates as they are, so the targets below can be read directly as
    // camera coordinates: negative z is ahead, positive z behind, and z = 0 lies in the eye's own
    // plane.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    return projection * view;
}

// Runs a single target through edgeMarkers with the eye at the origin; an empty result means the
// target is in view and gets no marker.
std::optional<EdgeMarker> markerOf(const glm::vec3& target)
{
    const std::vector<EdgeMarker> markers =
        edgeMarkers(cameraViewProjection(), glm::vec3(0.0f), {target}, glm::vec2(width, height), inset);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so don't
    // compile in a function that returns one.
    EXPECT_LE(markers.size(), 1u);
    if (markers.empty()) return std::nullopt;
    return markers.front();
}

TEST(EdgeMarkers, MarkTheTargetsOutOfViewAtTheEdgeTowardsThem)
{
    // Each component of a unit vector at 45 degrees, about 0.707; it serves the one diagonal case
    // at the end of the loop.
    const float s = std::sqrt(0.5f);
    // For a marked case, a zero direction means that no exact position or direction is given and
    // only the looser checks in the else branch apply. Unmarked cases leave both at zero because
    // they are never compared.
    struct Case {
        const char* where;
        glm::vec3 target;
        bool marked;
        glm::vec2 position;
        glm::vec2 direction;
    };
    // At depth 10 the view reaches about 7.7 to each side and 5.8 up and down, so (-2, 1, -10) is
    // in view and (-50, 0, -10) is not. At depth 5 it reaches about 3.8, which keeps x = -3 just
    // inside. Behind the eye, dividing by the negative depth would swap left and right, and beside
    // the eye the depth is zero, so there is nothing to divide by. A target straight behind has no
    // sideways direction at all and is expected at the middle of the bottom edge.
    const Case cases[] = {
        {"straight ahead", {0.0f, 0.0f, -10.0f}, false, {}, {}},
        {"ahead, a little left and up", {-2.0f, 1.0f, -10.0f}, false, {}, {}},
        {"ahead, near the left edge", {-3.0f, 0.0f, -5.0f}, false, {}, {}},
        {"far to the left", {-50.0f, 0.0f, -10.0f}, true, {inset, 300.0f}, {-1.0f, 0.0f}},
        {"far to the right", {50.0f, 0.0f, -10.0f}, true, {width - inset, 300.0f}, {1.0f, 0.0f}},
        {"high above", {0.0f, 50.0f, -10.0f}, true, {400.0f, inset}, {0.0f, -1.0f}},
        {"below the feet", {0.0f, -50.0f, -1.0f}, true, {400.0f, height - inset}, {0.0f, 1.0f}},
        {"straight behind", {0.0f, 0.0f, 10.0f}, true, {400.0f, height - inset}, {0.0f, 1.0f}},
        {"behind, to the left", {-10.0f, 0.0f, 10.0f}, true, {inset, 300.0f}, {-1.0f, 0.0f}},
        {"behind, to the right and above", {10.0f, 10.0f, 10.0f}, true, {}, {}},
        {"beside the eye, to the right", {10.0f, 0.0f, 0.0f}, true, {width - inset, 300.0f}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::optional<EdgeMarker> marker = markerOf(c.target);
        // A mismatch ends the whole test, not just this row, so the later rows are not run. Past
        // this line and the next, the marker exists and may be dereferenced.
        ASSERT_EQ(marker.has_value(), c.marked);
        if (!marker) continue;
        EXPECT_NEAR(glm::length(marker->direction), 1.0f, 1e-4f);
        // On the inset frame: at one of its edges, within it along the other.
        const glm::vec2 p = marker->position;
        // Either vertical edge counts, x = 20 or x = 780, with a hundredth of a pixel allowed for
        // rounding. The range checks below are still needed, since a point level with an edge
        // could lie beyond its ends.
        const bool onVertical = std::abs(p.x - inset) < 0.01f || std::abs(p.x - (width - inset)) < 0.01f;
        const bool onHorizontal = std::abs(p.y - inset) < 0.01f || std::abs(p.y - (height - inset)) < 0.01f;
        EXPECT_TRUE(onVertical || onHorizontal) << p.x << ", " << p.y;
        EXPECT_GE(p.x, inset - 0.01f);
        EXPECT_LE(p.x, width - inset + 0.01f);
        EXPECT_GE(p.y, inset - 0.01f);
        EXPECT_LE(p.y, height - inset + 0.01f);
        // Its direction runs from the centre through it.
        const glm::vec2 fromCentre = glm::normalize(p - glm::vec2(width, height) * 0.5f);
        // Both vectors have length one, so a dot product within 0.0001 of 1 means they differ by
        // less than about one degree.
        EXPECT_NEAR(glm::dot(fromCentre, marker->direction), 1.0f, 1e-4f);
        if (c.direction != glm::vec2(0.0f)) {
            EXPECT_NEAR(marker->direction.x, c.direction.x, 1e-4f);
            EXPECT_NEAR(marker->direction.y, c.direction.y, 1e-4f);
            EXPECT_NEAR(p.x, c.position.x, 0.01f);
            EXPECT_NEAR(p.y, c.position.y, 0.01f);
        } else {
            // Behind, to the right and above: right and up on the screen, not turned over by the eye's plane.
            EXPECT_GT(marker->direction.x, 0.0f);
            // Screen y grows downwards, so up is negative.
            EXPECT_LT(marker->direction.y, 0.0f);
            // Asks for more than half of the 45-degree component, about 0.354, so a marker
            // pointing almost straight up would fail.
            EXPECT_GT(marker->direction.x, s * 0.5f);
        }
    }
}

TEST(EdgeMarkers, GrowStrongerTheNearerTheTargetAndKeepTheTargetsOrder)
{
    struct Case {
        float distance;
        float closeness;
    };
    // Halfway between the two distances the closeness must be 0.5, as a straight line from 1 at
    // the near one to 0 at the far one gives. The rows at 1 and 80 check that it stays at 1 and 0
    // outside that range.
    const float middle = (markerNearDistance + markerFarDistance) * 0.5f;
    const Case cases[] = {
        {1.0f, 1.0f}, {markerNearDistance, 1.0f}, {middle, 0.5f}, {markerFarDistance, 0.0f}, {80.0f, 0.0f}};
    std::vector<glm::vec3> behind;
    // Every target is straight behind the eye, so all are out of view and each must give a marker,
    // even those whose closeness is 0.
    for (const Case& c : cases) behind.emplace_back(0.0f, 0.0f, c.distance);
    const std::vector<EdgeMarker> markers =
        edgeMarkers(cameraViewProjection(), glm::vec3(0.0f), behind, glm::vec2(width, height), inset);
    // Must hold before the loop, which pairs markers[i] with cases[i]; this pairing is also what
    // checks that the targets' order is kept.
    ASSERT_EQ(markers.size(), std::size(cases));
    for (std::size_t i = 0; i < markers.size(); ++i) {
        SCOPED_TRACE(cases[i].distance);
        EXPECT_NEAR(markers[i].closeness, cases[i].closeness, 1e-5f);
    }
    // Measured from the eye given, not the origin.
    const std::vector<EdgeMarker> fromElsewhere =
        edgeMarkers(cameraViewProjection(), glm::vec3(0.0f, 0.0f, 80.0f),
                    {glm::vec3(0.0f, 0.0f, 80.0f - markerNearDistance)}, glm::vec2(width, height), inset);
    ASSERT_EQ(fromElsewhere.size(), 1u);
    // The target is exactly markerNearDistance from the eye passed in, but 80 minus that from the
    // origin, where the camera matrix still has its eye.
    EXPECT_FLOAT_EQ(fromElsewhere.front().closeness, 1.0f);
    // No targets, no markers; a frame smaller than its inset keeps the markers inside it.
    EXPECT_TRUE(edgeMarkers(cameraViewProjection(), glm::vec3(0.0f), {}, glm::vec2(width, height), inset).empty());
    const std::vector<EdgeMarker> tiny = edgeMarkers(cameraViewProjection(), glm::vec3(0.0f),
                                                     {glm::vec3(-50.0f, 0.0f, -10.0f)}, glm::vec2(30.0f, 30.0f), 40.0f);
    // With a frame of 30 and an inset of 40 the edges cross: the left one would be at 40 and the
    // right one at 30 - 40 = -10. The marker must still land between 0 and 30.
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_GE(tiny.front().position.x, 0.0f);
    EXPECT_LE(tiny.front().position.x, 30.0f);
}

// The time until a target on a straight course first comes within reach of the player: the player at the origin,
// within reach 2.
TEST(EdgeMarkers, TellHowSoonATargetOnItsCourseReachesThePlayer)
{
    struct Case {
        const char* what;
        glm::vec3 position;
        glm::vec3 velocity;
        std::optional<float> seconds;
    };
    // Straight at the player, the target covers 10 - 2 = 8 before it is within reach: 2 seconds at
    // speed 4, 8 seconds at speed 1. When grazing, it passes 1 to the side and enters the reach at
    // z = sqrt(4 - 1), about 1.73, so it needs (10 - 1.73) / 2, about 4.13 seconds. Passing 3 to
    // the side never comes within 2. A target already within reach gives 0 even while it moves
    // away, and one standing outside gives no time rather than a division by zero speed.
    const Case cases[] = {
        {"straight at the player", {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -4.0f}, 2.0f},
        {"slower, later", {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, 8.0f},
        {"grazing the reach", {1.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -2.0f}, (10.0f - std::sqrt(3.0f)) / 2.0f},
        {"passing wide", {3.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -4.0f}, std::nullopt},
        {"moving away", {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 4.0f}, std::nullopt},
        {"across, not towards", {0.0f, 0.0f, 10.0f}, {4.0f, 0.0f, 0.0f}, std::nullopt},
        {"standing", {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, std::nullopt},
        {"within reach already", {0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 4.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<float> seconds = secondsToReach(c.position, c.velocity, glm::vec3(0.0f), 2.0f);
        // Both sides must agree on whether there is a time, which makes it valid to dereference
        // both below.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-4f);
        }
    }
}

// A player's markers: targets out of view in nearly one direction are one arrow with their count, led by the
// nearest; a target that will reach the player within a few seconds marks its arrow. The eye at the origin looking
// along -z, the player 3 in front of it, reach 2.
TEST(EdgeMarkers, StackTargetsInNearlyOneDirectionAndTellOneClosingIn)
{
    // What one arrow must report: the index of its leading target in the case's list, how many
    // targets it stands for, and whether any of them is closing in.
    struct Expected {
        std::size_t target;
        std::size_t count;
        bool closingIn;
    };
    struct Case {
        const char* what;
        std::vector<MovingTarget> targets;
        std::vector<Expected> markers;
    };
    const glm::vec3 still(0.0f);
    const glm::vec3 player(0.0f, 0.0f, -3.0f);
    // From z = 7 to the player at z = -3 is 10, less the reach of 2 leaves 8: at speed 5 that
    // takes 1.6 seconds and counts as closing in, at speed 1 it takes 8 and does not. In the last
    // stack the farther target is about 30.5 away and moves at 12, so it arrives in about 2.4
    // seconds. It marks the arrow although the nearer, standing target leads it.
    const Case cases[] = {
        {"two behind on the right, close together",
         {{{10.0f, 0.0f, 10.0f}, still}, {{10.5f, 0.5f, 10.0f}, still}},
         {{0, 2, false}}},
        {"the nearer leads", {{{21.0f, 0.0f, 20.0f}, still}, {{10.0f, 0.0f, 10.0f}, still}}, {{1, 2, false}}},
        {"left and right stay apart",
         {{{-20.0f, 0.0f, 0.0f}, still}, {{20.0f, 0.0f, 0.0f}, still}},
         {{0, 1, false}, {1, 1, false}}},
        {"three right, one left",
         {{{20.0f, 0.0f, 0.0f}, still},
          {{-20.0f, 0.0f, 0.0f}, still},
          {{20.0f, 1.0f, 1.0f}, still},
          {{25.0f, 0.0f, 0.5f}, still}},
         {{0, 3, false}, {1, 1, false}}},
        {"one in view is not marked", {{{0.0f, 0.0f, -10.0f}, still}, {{20.0f, 0.0f, 0.0f}, still}}, {{1, 1, false}}},
        {"closing in from behind", {{{0.0f, 0.0f, 7.0f}, {0.0f, 0.0f, -5.0f}}}, {{0, 1, true}}},
        {"too slow to arrive soon", {{{0.0f, 0.0f, 7.0f}, {0.0f, 0.0f, -1.0f}}}, {{0, 1, false}}},
        {"heading past the player", {{{0.0f, 0.0f, 7.0f}, {5.0f, 0.0f, 0.0f}}}, {{0, 1, false}}},
        {"a stack closes in when one of it does",
         {{{10.0f, 0.0f, 10.0f}, still}, {{20.0f, 0.0f, 20.0f}, glm::normalize(player - glm::vec3(20, 0, 20)) * 12.0f}},
         {{0, 2, true}}},
        {"no targets", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<EdgeMarker> markers = stackedEdgeMarkers(cameraViewProjection(), glm::vec3(0.0f), c.targets,
                                                                   player, 2.0f, glm::vec2(width, height), inset);
        ASSERT_EQ(markers.size(), c.markers.size());
        for (std::size_t i = 0; i < markers.size(); ++i) {
            EXPECT_EQ(markers[i].target, c.markers[i].target) << i;
            EXPECT_EQ(markers[i].count, c.markers[i].count) << i;
            EXPECT_EQ(markers[i].closingIn, c.markers[i].closingIn) << i;
            // A stack sits where its leading target's own arrow would.
            const std::vector<EdgeMarker> own =
                edgeMarkers(cameraViewProjection(), glm::vec3(0.0f), {c.targets[markers[i].target].position},
                            glm::vec2(width, height), inset);
            // The leading target alone must be out of view too; its marker then shows that a
            // stack's position is not an average over its members.
            ASSERT_EQ(own.size(), 1u);
            EXPECT_NEAR(markers[i].position.x, own.front().position.x, 1e-3f) << i;
            EXPECT_NEAR(markers[i].position.y, own.front().position.y, 1e-3f) << i;
        }
    }
}

TEST(OverlayFont, FollowsTheFramebufferHeightAndTheContentScale)
{
    struct Case {
        int height;
        float scale;
        float pixels;
    };
    // NaN compares false with every number, so the result could depend on how a minimum or maximum
    // is written; the table expects the size for a scale of 1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows fit the larger of a fiftieth of the height and 13 pixels times the scale, rounded
    // to whole pixels. A height of 1080 gives 21.6, so 22; 800 at scale 1.5 gives 19.5 against 16,
    // so 20. Scale 8 gives no more than scale 4, nothing goes above 96, and a zero or negative
    // height falls back to 13.
    const Case cases[] = {
        {400, 1.0f, 13.0f}, {800, 1.0f, 16.0f},  {1024, 1.0f, 20.0f}, {1080, 1.0f, 22.0f}, {2160, 1.0f, 43.0f},
        {800, 1.5f, 20.0f}, {1024, 2.0f, 26.0f}, {600, 4.0f, 52.0f},  {600, 8.0f, 52.0f},  {800, 0.5f, 16.0f},
        {800, 0.0f, 16.0f}, {800, nan, 16.0f},   {0, 1.0f, 13.0f},    {-5, 1.0f, 13.0f},   {100000, 1.0f, 96.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " pixels high at scale " << c.scale);
        EXPECT_EQ(overlayFontPixels(c.height, c.scale), c.pixels);
    }
}

TEST(OverlayParts, HiddenDrawsNothingAndThePanelAddsOnlyItself)
{
    struct Case {
        bool shown;
        bool developerPanel;
        OverlayParts parts;
    };
    // The second row matters most: asking for the developer panel must not bring it up while the
    // overlay is hidden.
    const Case cases[] = {
        {false, false, {false, false, false, false}},
        {false, true, {false, false, false, false}},
        {true, false, {true, true, true, false}},
        {true, true, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << ", panel " << c.developerPanel);
        const OverlayParts parts = overlayParts(c.shown, c.developerPanel);
        EXPECT_EQ(parts.roundPanel, c.parts.roundPanel);
        EXPECT_EQ(parts.edgeMarkers, c.parts.edgeMarkers);
        EXPECT_EQ(parts.keys, c.parts.keys);
        EXPECT_EQ(parts.developerPanel, c.parts.developerPanel);
    }
}

// The key line shows while the round is young, paused or over; not in the middle of a round being played.
TEST(OverlayParts, TheKeyLineShowsAtARoundsStartWhilePausedAndOnceItIsOver)
{
    struct Case {
        const char* state;
        int64_t roundMs;
        bool paused;
        bool shown;
    };
    // The limit itself is excluded: the line still shows one millisecond before ruleShownMs and is
    // gone at ruleShownMs. At 90 seconds the same round shows it again once paused, and a lost or
    // cleared round shows it whatever its time.
    const Case cases[] = {
        {"playing", 0, false, true},
        {"playing", ruleShownMs - 1, false, true},
        {"playing", ruleShownMs, false, false},
        {"playing", 90'000, false, false},
        {"playing", 90'000, true, true},
        {"lost", 90'000, false, true},
        {"cleared", 90'000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " at " << c.roundMs << " ms, paused " << c.paused);
        // A fresh model for each row, so that only the three fields set here differ between rows.
        OverlayModel model;
        model.roundState = c.state;
        model.roundMs = c.roundMs;
        model.paused = c.paused;
        EXPECT_EQ(keyLineShown(model), c.shown);
    }
}

}  // namespace
