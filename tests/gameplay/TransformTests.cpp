// Transform: defaults, Euler round trips, parent chains, scale handling and virtual routing.
#include "Transform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

// Checks a transform's pose, directions and matrices against values worked out by hand, comparing
// within a tolerance through the two expectNear overloads. The conventions they pin are that an
// unrotated transform faces -z, positive yaw turns it towards -x, and a parent's matrix multiplies
// from the left. Poses are set as Euler degrees or taken from matrices, then read back as angles,
// directions or matrices. A subclass with overridden pose reads shows that derived results, and a
// child's world position, follow the overrides.
constexpr float tolerance = 1e-5f;

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float eps = tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

void expectNear(const glm::mat4& actual, const glm::mat4& expected, float eps = tolerance)
{
    for (int c = 0; c < 4; ++c) {
        // glm indexes the column first, so a failure reports column, then row.
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], eps) << "at [" << c << "][" << r << "]";
    }
}

TEST(TransformTest, DefaultIsIdentityFacingMinusZ)
{
    const Transform t;
    const glm::mat4 identity(1.0f);
    expectNear(t.getTranslationMatrix(), identity);
    expectNear(t.getRotationMatrix(), identity);
    expectNear(t.getScaleMatrix(), identity);
    expectNear(t.getModelMatrix(), identity);
    expectNear(t.getWorldModelMatrix(), identity);
    expectNear(t.getRotationEuler(), glm::vec3(0.0f));
    expectNear(t.getForward(), {0, 0, -1});
    expectNear(t.getUp(), {0, 1, 0});
    expectNear(t.getRight(), {1, 0, 0});
    EXPECT_FALSE(t.hasParent());
    EXPECT_EQ(t.getParent(), nullptr);
}

TEST(TransformTest, YawRotatesForwardAndReadsBack)
{
    Transform t;
    t.setRotationEuler({0, 45, 0});
    // Yaw y sends forward to (-sin y, 0, -cos y), which at 45 degrees is -0.7071 on both axes.
    expectNear(t.getForward(), {-0.70710678f, 0, -0.70710678f});
    expectNear(t.getRotationEuler(), {0, 45, 0}, 1e-4f);

    // asin loses precision at the pole: a stored 90 reads back a little short of it.
    t.setRotationEuler({0, 90, 0});
    const float yaw = t.getRotationEuler().y;
    // The tolerance below would accept up to 90.03, so this separate bound is what holds the value
    // short of the pole.
    EXPECT_LT(yaw, 90.0f);
    EXPECT_NEAR(yaw, 89.98f, 0.05f);
}

TEST(TransformTest, RotateEulerFoldsYawBackAtNinetyButKeepsTheOrientation)
{
    Transform t;
    t.setRotationEuler({0, 80, 0});
    t.rotateEuler({0, 20, 0});
    // 100 degrees of yaw read back as 80 with pitch and roll flipped by 180: the same orientation.
    const glm::vec3 euler = t.getRotationEuler();
    EXPECT_NEAR(euler.y, 80.0f, 1e-3f);
    EXPECT_NEAR(std::abs(euler.x), 180.0f, 1e-3f);
    EXPECT_NEAR(std::abs(euler.z), 180.0f, 1e-3f);
    const float r = glm::radians(100.0f);
    expectNear(t.getForward(), {-std::sin(r), 0, -std::cos(r)}, 1e-5f);

    // A further step keeps folding instead of accumulating past the asin range.
    t.rotateEuler({0, 20, 0});
    EXPECT_LT(t.getRotationEuler().y, 90.0f);
}

TEST(TransformTest, ChildUnderRotatedParent)
{
    Transform parent;
    parent.setPosition({0, 0, 5});
    parent.setRotationEuler({0, 90, 0});
    Transform child;
    child.setPosition({1, 0, 0});
    child.setRotationEuler({10, 0, 0});
    // getParent returns this same address, so the parent must outlive the child; declared first,
    // it is destroyed last.
    child.setParent(&parent);

    EXPECT_TRUE(child.hasParent());
    EXPECT_EQ(child.getParent(), &parent);
    // A yaw of 90 turns the child's local +x into the parent's -z, so one unit along x lands at z
    // = 5 - 1 = 4.
    expectNear(child.getWorldPosition(), {0, 0, 4}, 1e-3f);
    expectNear(child.getWorldRotationMatrix(), parent.getRotationMatrix() * child.getRotationMatrix());
    expectNear(child.getWorldModelMatrix(), parent.getModelMatrix() * child.getModelMatrix());
}

TEST(TransformTest, ScaledParentLeavesWorldRotationOrthonormal)
{
    Transform parent;
    parent.setScale({2, 2, 2});
    parent.setRotationEuler({0, 30, 0});
    Transform child;
    child.setRotationEuler({20, 0, 0});
    child.setParent(&parent);

    const glm::mat3 r(child.getWorldRotationMatrix());
    // Transpose times matrix gives the identity only for unit, perpendicular columns; a leftover
    // scale of 2 would put 4 on the diagonal.
    expectNear(glm::mat4(glm::transpose(r) * r), glm::mat4(1.0f));
    expectNear(child.getWorldScaleMatrix(), glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
    EXPECT_NEAR(glm::length(glm::vec3(child.getWorldModelMatrix()[0])), 2.0f, tolerance);
}

TEST(TransformTest, RemoveParentRestoresLocalMatrices)
{
    Transform parent;
    parent.setPosition({3, 4, 5});
    parent.setRotationEuler({0, 60, 0});
    Transform child;
    child.setPosition({1, 2, 3});
    child.setParent(&parent);
    // Proves the parent really changes the matrix, without which the equality after removal would
    // show nothing.
    ASSERT_NE(child.getWorldModelMatrix(), child.getModelMatrix());

    child.removeParent();
    EXPECT_FALSE(child.hasParent());
    EXPECT_EQ(child.getParent(), nullptr);
    EXPECT_EQ(child.getWorldModelMatrix(), child.getModelMatrix());
    expectNear(child.getWorldPosition(), {1, 2, 3});
}

TEST(TransformTest, MatrixSettersReadOnlyTheirColumnsOrDiagonal)
{
    glm::mat4 m(1.0f);
    // The sevens are decoys: taking scale from column lengths would give about 10.1 here, not the
    // diagonal's 2.
    m[0] = {2, 7, 7, 0};
    m[1] = {7, 3, 7, 0};
    m[2] = {7, 7, 4, 0};
    m[3] = {1, 2, 3, 1};

    Transform t;
    t.setScale({1, 2, 0.5f});
    t.scaleByMatrix(m);
    // scaleByMatrix multiplies per axis: (1, 2, 0.5) by (2, 3, 4). setScaleFromMatrix then
    // replaces the result instead.
    expectNear(t.getScale(), {2, 6, 2});
    t.setScaleFromMatrix(m);
    expectNear(t.getScale(), {2, 3, 4});
    t.scale({0.5f, 2, 1});
    expectNear(t.getScale(), {1, 6, 4});

    t.setPositionFromMatrix(m);
    t.translateByMatrix(m);
    t.translate({1, 1, 1});
    // Set to (1, 2, 3), moved by the same again to (2, 4, 6), then by one on each axis.
    expectNear(t.getPosition(), {3, 5, 7});
}

TEST(TransformTest, MatrixRotationsApplyInTheLocalFrame)
{
    Transform t;
    t.setRotationEuler({0, 90, 0});
    const glm::mat4 pitchUp = glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), glm::vec3(1, 0, 0));
    t.rotateByMatrix(pitchUp);
    // The order matters: with the pitch on the left, forward would stay at -x, the very axis it
    // turns about, and never tilt up.
    const glm::mat4 expected = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)) * pitchUp;
    expectNear(t.getRotationMatrix(), expected, 1e-3f);

    t.setRotationFromMatrix(pitchUp);
    expectNear(t.getRotationEuler(), {30, 0, 0}, 1e-4f);
}

// Replaces only the pose reads, the way a physics body does: everything derived must follow.
class PinnedTransform : public Transform {
public:
    glm::vec3 getPosition() const override { return {7, 0, 0}; }
    glm::mat4 getTranslationMatrix() const override { return glm::translate(glm::mat4(1.0f), getPosition()); }
    // The stored pose stays at its default, so a query that bypassed this override would still
    // face -z instead of +x.
    glm::vec3 getRotationEuler() const override { return {0, -90, 0}; }
};

TEST(TransformTest, DerivedQueriesGoThroughTheVirtualPoseReads)
{
    const PinnedTransform pinned;
    expectNear(pinned.getForward(), {1, 0, 0}, 1e-5f);
    expectNear(pinned.getRight(), {0, 0, 1}, 1e-5f);
    expectNear(glm::vec3(pinned.getModelMatrix()[3]), {7, 0, 0});

    Transform child;
    child.setPosition({0, 0, -2});
    child.setParent(const_cast<PinnedTransform*>(&pinned));
    // The child sits 2 ahead of a parent facing +x at x = 7, hence 9.
    expectNear(child.getWorldPosition(), {9, 0, 0}, 1e-5f);
}

}  // namespace
