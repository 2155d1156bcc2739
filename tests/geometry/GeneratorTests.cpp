// Procedural meshes and tangents: counts, sample vertices, windings, index ranges and the tangent fallback.
#include "GeometryData.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

glm::vec3 triangleCorner(const GeometryData& mesh, size_t triangle, int corner)
{
    return mesh.positions[mesh.indices[3 * triangle + corner]];
}

// Twice the signed area of a 2D triangle: positive when its corners run counter-clockwise (v up).
float signedArea2d(glm::vec2 a, glm::vec2 b, glm::vec2 c)
{
    const glm::vec2 e1 = b - a;
    const glm::vec2 e2 = c - a;
    return e1.x * e2.y - e1.y * e2.x;
}

void expectIndicesWithinVertexCount(const GeometryData& mesh)
{
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (uint32_t index : mesh.indices) ASSERT_LT(index, mesh.positions.size());
}

void expectUnitLength(const std::vector<glm::vec3>& vectors, const char* what)
{
    for (size_t v = 0; v < vectors.size(); ++v) EXPECT_NEAR(glm::length(vectors[v]), 1.0f, 1e-5f) << what << " " << v;
}

// Every triangle's geometric normal agrees with the stored normals of its corners (sign), times `side`.
void expectWindingAgreesWithNormals(const GeometryData& mesh, float side)
{
    for (size_t t = 0; t < mesh.indices.size() / 3; ++t) {
        const glm::vec3 p0 = triangleCorner(mesh, t, 0);
        const glm::vec3 faceNormal = glm::cross(triangleCorner(mesh, t, 1) - p0, triangleCorner(mesh, t, 2) - p0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(side * glm::dot(faceNormal, mesh.normals[mesh.indices[3 * t + k]]), 0.0f) << "triangle " << t;
        }
    }
}

}  // namespace

TEST(BoxGeometry, UnitBoxHasTwentyFourCornersAndNoTangents)
{
    const GeometryData box = createBoxGeometry(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(box.positions.size(), 24u);
    EXPECT_EQ(box.normals.size(), 24u);
    EXPECT_EQ(box.uvs.size(), 24u);
    EXPECT_EQ(box.lightmapUvs.size(), 24u);
    EXPECT_EQ(box.indices.size(), 36u);
    EXPECT_TRUE(box.tangents.empty());
    EXPECT_TRUE(box.colors.empty());
    for (const glm::vec3& p : box.positions)
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(std::fabs(p[axis]), 0.5f);
    expectIndicesWithinVertexCount(box);
    // Outward normals and counter-clockwise corners seen from outside.
    expectWindingAgreesWithNormals(box, 1.0f);
    for (size_t v = 0; v < 24; ++v) EXPECT_GT(glm::dot(box.positions[v], box.normals[v]), 0.0f);
    // Only the top face (+y, vertices 16..19) has rotated texture coordinates.
    EXPECT_EQ(box.uvs[16], glm::vec2(0, 0));
    EXPECT_EQ(box.uvs[17], glm::vec2(0, 1));
    EXPECT_EQ(box.uvs[0], glm::vec2(0, 1));
    EXPECT_EQ(box.uvs[20], glm::vec2(0, 1));
}

TEST(BoxGeometry, InwardBoxKeepsWindingWithNormalsInside)
{
    const GeometryData outward = createBoxGeometry(50.0f, 10.0f, 50.0f);
    const GeometryData room = createInwardBoxGeometry(50.0f, 10.0f, 50.0f);
    EXPECT_EQ(room.positions, outward.positions);
    EXPECT_EQ(room.indices, outward.indices);
    EXPECT_EQ(room.lightmapUvs, outward.lightmapUvs);
    EXPECT_EQ(room.positions[0], glm::vec3(-25, -5, 25));
    EXPECT_EQ(room.positions[22], glm::vec3(25, -5, 25));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(room.normals[k], glm::vec3(0, 0, -1));
    for (size_t v = 0; v < 24; ++v) EXPECT_EQ(room.normals[v], -outward.normals[v]);
    EXPECT_EQ(room.uvs[16], glm::vec2(0, 1));
    ASSERT_EQ(room.tangents.size(), 24u);
    expectUnitLength(room.tangents, "tangent");
    for (size_t v = 0; v < 24; ++v) EXPECT_NEAR(glm::dot(room.tangents[v], room.normals[v]), 0.0f, 1e-6f);
    // Triangles wind as the outward box does, so seen along the inward normals they run clockwise.
    expectWindingAgreesWithNormals(room, -1.0f);
    EXPECT_TRUE(room.colors.empty());
}

// Area of a triangle by the rasteriser's facing rule on framebuffer coordinates (y down): positive is
// front-facing when front faces are counter-clockwise.
float framebufferFacingArea(glm::vec2 a, glm::vec2 b, glm::vec2 c)
{
    return -0.5f * ((a.x * b.y - b.x * a.y) + (b.x * c.y - c.x * b.y) + (c.x * a.y - a.x * c.y));
}

// The lightmap bake rasterises the room by its lightmap coordinates with back faces culled: every
// triangle must land in its own atlas cell with the same (counter-clockwise, v up) orientation.
TEST(BoxGeometry, InwardBoxLightmapAtlasCellsAreCounterClockwise)
{
    const GeometryData room = createInwardBoxGeometry(50.0f, 50.0f, 50.0f);
    const float third = 1.0f / 3.0f;
    struct Cell {
        float uFrom, uTo, vFrom, vTo;
    };
    const Cell cells[6] = {{third, 2 * third, 0, 0.5f}, {2 * third, 1, 0, 0.5f}, {2 * third, 1, 0.5f, 1},
                           {0, third, 0.5f, 1},         {0, third, 0, 0.5f},     {third, 2 * third, 0.5f, 1}};
    float coveredArea = 0.0f;
    for (size_t t = 0; t < 12; ++t) {
        const glm::vec2 a = room.lightmapUvs[room.indices[3 * t]];
        const glm::vec2 b = room.lightmapUvs[room.indices[3 * t + 1]];
        const glm::vec2 c = room.lightmapUvs[room.indices[3 * t + 2]];
        EXPECT_GT(signedArea2d(a, b, c), 0.0f) << "triangle " << t;
        // Placed with v growing up the framebuffer (row = 1 - v) they are front-facing; placed with
        // row = v (clip y = 2v - 1) every one of them would be culled as a back face.
        const auto flipped = [](glm::vec2 uv) { return glm::vec2(uv.x, 1.0f - uv.y); };
        EXPECT_GT(framebufferFacingArea(flipped(a), flipped(b), flipped(c)), 0.0f) << "triangle " << t;
        EXPECT_LT(framebufferFacingArea(a, b, c), 0.0f) << "triangle " << t;
        coveredArea += 0.5f * signedArea2d(a, b, c);
        const Cell& cell = cells[t / 2];
        for (glm::vec2 corner : {a, b, c}) {
            EXPECT_TRUE(corner.x == cell.uFrom || corner.x == cell.uTo) << "triangle " << t;
            EXPECT_TRUE(corner.y == cell.vFrom || corner.y == cell.vTo) << "triangle " << t;
        }
    }
    EXPECT_NEAR(coveredArea, 1.0f, 1e-5f);
}

TEST(PyramidGeometry, BaseSizeTwoHeightTwo)
{
    const GeometryData pyramid = createPyramidGeometry(2.0f, 2.0f);
    EXPECT_EQ(pyramid.positions.size(), 16u);
    EXPECT_EQ(pyramid.indices.size(), 18u);
    EXPECT_EQ(pyramid.tangents.size(), 16u);
    EXPECT_EQ(pyramid.positions[6], glm::vec3(0, 2, 0));
    ASSERT_EQ(pyramid.lightmapUvs.size(), 18u);
    for (glm::vec2 uv : pyramid.lightmapUvs) EXPECT_EQ(uv, glm::vec2(1, 1));
    expectIndicesWithinVertexCount(pyramid);
    expectUnitLength(pyramid.normals, "normal");
    expectUnitLength(pyramid.tangents, "tangent");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pyramid.normals[k], glm::vec3(0, -1, 0));
    // The base runs counter-clockwise seen from below; the sides counter-clockwise seen from inside.
    expectWindingAgreesWithNormals(pyramid, 1.0f);
    const glm::vec3 centre(0, 0.5f, 0);
    for (size_t v = 4; v < 16; ++v) EXPECT_LT(glm::dot(pyramid.normals[v], pyramid.positions[v] - centre), 0.0f);
}

struct SphereCase {
    uint32_t columns, rows;
    float radius;
};

class SphereGeometry : public testing::TestWithParam<SphereCase> {};

TEST_P(SphereGeometry, CountsWindingAndNormals)
{
    const auto [C, R, radius] = GetParam();
    const GeometryData sphere = createSphereGeometry(C, R, radius);
    EXPECT_EQ(sphere.positions.size(), 2 + (R - 1) * C);
    EXPECT_EQ(sphere.indices.size(), 6 * C * (R - 1));
    EXPECT_EQ(sphere.normals.size(), sphere.positions.size());
    EXPECT_EQ(sphere.uvs.size(), sphere.positions.size());
    EXPECT_EQ(sphere.tangents.size(), sphere.positions.size());
    EXPECT_EQ(sphere.lightmapUvs.size(), sphere.indices.size());
    EXPECT_TRUE(sphere.colors.empty());
    expectIndicesWithinVertexCount(sphere);
    expectUnitLength(sphere.normals, "normal");
    expectUnitLength(sphere.tangents, "tangent");
    for (const glm::vec3& p : sphere.positions) EXPECT_NEAR(glm::length(p), radius, 1e-5f * radius);
    // Counter-clockwise seen from outside: the triangle's normal points away from the centre. Thin
    // single-column spheres are flat, so only spheres with some volume can be checked this way.
    if (C >= 3) {
        for (size_t t = 0; t < sphere.indices.size() / 3; ++t) {
            const glm::vec3 p0 = triangleCorner(sphere, t, 0);
            const glm::vec3 p1 = triangleCorner(sphere, t, 1);
            const glm::vec3 p2 = triangleCorner(sphere, t, 2);
            EXPECT_GT(glm::dot(glm::cross(p1 - p0, p2 - p0), p0 + p1 + p2), 0.0f) << "triangle " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SphereGeometry,
                         testing::Values(SphereCase{20, 20, 0.5f}, SphereCase{3, 2, 1.0f}, SphereCase{1, 2, 2.0f},
                                         SphereCase{7, 5, 3.0f}, SphereCase{32, 16, 0.25f}),
                         [](const testing::TestParamInfo<SphereCase>& info) {
                             return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

TEST(SphereGeometryDetails, TwentyByTwentyVertices)
{
    const GeometryData sphere = createSphereGeometry(20, 20, 0.5f);
    EXPECT_EQ(sphere.positions.size(), 382u);
    EXPECT_EQ(sphere.indices.size(), 2280u);
    EXPECT_EQ(*std::max_element(sphere.indices.begin(), sphere.indices.end()), 381u);
    EXPECT_EQ(sphere.positions[0], glm::vec3(0, 0.5f, 0));
    EXPECT_EQ(sphere.normals[1], glm::vec3(0, -1, 0));
    EXPECT_EQ(sphere.uvs[1], glm::vec2(0, 1));
    const float pi = 3.1415927f;
    const glm::vec3 expected(0.5f * std::sin(pi / 20), 0.5f * std::cos(pi / 20), 0.0f);
    EXPECT_NEAR(sphere.positions[2].x, expected.x, 1e-6f);
    EXPECT_NEAR(sphere.positions[2].y, expected.y, 1e-6f);
    EXPECT_EQ(sphere.positions[2].z, 0.0f);
    EXPECT_EQ(sphere.uvs[2].x, 1.0f);
    EXPECT_NEAR(sphere.uvs[2].y, 0.05f, 1e-7f);
    // First cap pair: north (0, 3, 2), south on the last ring.
    const uint32_t lastRing = 2 + 18 * 20;
    const std::vector<uint32_t> firstCaps(sphere.indices.begin(), sphere.indices.begin() + 6);
    EXPECT_EQ(firstCaps, (std::vector<uint32_t>{0, 3, 2, lastRing, lastRing + 1, 1}));
}

TEST(Tangents, FollowTheUDirection)
{
    // A quad in the xy plane with u along +x: every tangent is +x.
    const std::vector<glm::vec3> positions = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    const std::vector<glm::vec2> uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const auto tangents = computeTangents(positions, uvs, {0, 1, 2, 2, 3, 0});
    ASSERT_EQ(tangents.size(), 4u);
    for (const glm::vec3& t : tangents) {
        EXPECT_NEAR(t.x, 1.0f, 1e-6f);
        EXPECT_NEAR(t.y, 0.0f, 1e-6f);
        EXPECT_NEAR(t.z, 0.0f, 1e-6f);
    }
    // u running along -y turns the tangent with it.
    const std::vector<glm::vec2> turned = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const glm::vec3 down = computeTangents(positions, turned, {0, 1, 2})[0];
    EXPECT_NEAR(down.y, -1.0f, 1e-6f);
}

TEST(Tangents, DegenerateTextureCoordinatesFallBackToX)
{
    // Triangle 0 has collinear uvs (|det| < 1e-6); vertex 4 is used only by it, vertex 5 by nothing.
    const std::vector<glm::vec3> positions = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {0, 2, 2}, {5, 5, 5}};
    const std::vector<glm::vec2> uvs = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}};
    const auto tangents = computeTangents(positions, uvs, {0, 3, 4, 0, 1, 2});
    ASSERT_EQ(tangents.size(), 6u);
    EXPECT_EQ(tangents[4], glm::vec3(1, 0, 0));
    EXPECT_EQ(tangents[5], glm::vec3(1, 0, 0));
    // Vertex 0 takes only the sound triangle's tangent, here u runs along +y.
    EXPECT_NEAR(tangents[0].y, 1.0f, 1e-6f);
    EXPECT_EQ(tangents[3], glm::vec3(1, 0, 0));  // only in the skipped triangle
    // Nearly collinear but above the threshold still counts.
    const auto thin = computeTangents({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {0.001f, 0}, {0, 0.002f}}, {0, 1, 2});
    EXPECT_NEAR(thin[0].x, 1.0f, 1e-5f);
}

TEST(Tangents, EmptyAndUncoveredInputs)
{
    EXPECT_TRUE(computeTangents({}, {}, {}).empty());
    const auto tangents = computeTangents({{0, 0, 0}, {1, 1, 1}}, {{0, 0}, {1, 1}}, {});
    EXPECT_EQ(tangents, (std::vector<glm::vec3>{{1, 0, 0}, {1, 0, 0}}));
}
