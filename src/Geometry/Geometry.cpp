// Procedural meshes (boxes, pyramid, UV sphere) and the tangent computation shared with the model import.
#include "GeometryData.h"

#include <glm/glm.hpp>

#include <array>
#include <cmath>

namespace {

// Generates boxes, pyramids and spheres as indexed triangle lists and derives tangents from
// texture coordinates. Each generator fills a fresh GeometryData, appending vertices and the
// indices that point at them. Flat-sided shapes repeat corner positions so that each face keeps
// its own normal, while the sphere shares its vertices between neighbouring triangles. Where
// tangents are wanted, computeTangents runs once positions, uvs and indices are complete, because
// it reads all three.
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

// Corners of one box face, counter-clockwise seen from outside; +1/-1 select the half extent's sign.
struct BoxFace {
    std::array<glm::vec3, 4> cornerSigns;
    glm::vec3 outwardNormal;
    // Opposite corners of the face's lightmap cell: corner 0 maps to lightmapFrom and corner 2 to
    // lightmapTo.
    glm::vec2 lightmapFrom;
    glm::vec2 lightmapTo;
};

constexpr float third = 1.0f / 3.0f;      // 0.33333334
constexpr float twoThirds = 2.0f / 3.0f;  // 0.6666667

// Order is +z, -z, +x, -x, +y, -y, and topFace depends on it. The lightmap is split into three
// columns by two rows, and each face owns one cell, so no two faces share lightmap texels.
const std::array<BoxFace, 6> boxFaces = {{
    {{{{-1, -1, +1}, {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1}}}, {0, 0, 1}, {third, 0.0f}, {twoThirds, 0.5f}},
    {{{{+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}, {+1, +1, -1}}}, {0, 0, -1}, {twoThirds, 0.0f}, {1.0f, 0.5f}},
    {{{{+1, -1, +1}, {+1, -1, -1}, {+1, +1, -1}, {+1, +1, +1}}}, {1, 0, 0}, {twoThirds, 0.5f}, {1.0f, 1.0f}},
    {{{{-1, -1, -1}, {-1, -1, +1}, {-1, +1, +1}, {-1, +1, -1}}}, {-1, 0, 0}, {0.0f, 0.5f}, {third, 1.0f}},
    {{{{-1, +1, -1}, {-1, +1, +1}, {+1, +1, +1}, {+1, +1, -1}}}, {0, 1, 0}, {0.0f, 0.0f}, {third, 0.5f}},
    {{{{-1, -1, -1}, {+1, -1, -1}, {+1, -1, +1}, {-1, -1, +1}}}, {0, -1, 0}, {third, 0.5f}, {twoThirds, 1.0f}},
}};

constexpr std::array<glm::vec2, 4> faceUvs = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
// The outward box's top face carries its texture a quarter turn rotated against the other faces.
constexpr std::array<glm::vec2, 4> outwardTopFaceUvs = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
constexpr int topFace = 4;

// Both boxes share positions, indices and lightmap cells; only normals, face-4 uvs and tangents differ.
GeometryData createBox(float width, float height, float depth, bool inward)
{
    const glm::vec3 halfExtent(width * 0.5f, height * 0.5f, depth * 0.5f);
    GeometryData box;
    // Four vertices per face give 24 vertices and 36 indices.
    for (uint32_t f = 0; f < boxFaces.size(); ++f) {
        const BoxFace& face = boxFaces[f];
        const auto& uvs = (!inward && f == topFace) ? outwardTopFaceUvs : faceUvs;
        const glm::vec2 from = face.lightmapFrom;
        const glm::vec2 to = face.lightmapTo;
        const std::array<glm::vec2, 4> lightmap = {{{from.x, from.y}, {to.x, from.y}, {to.x, to.y}, {from.x, to.y}}};
        for (int k = 0; k < 4; ++k) {
            box.positions.push_back(face.cornerSigns[k] * halfExtent);
            // Only the normal flips for the inward box. The winding stays as it is, so a viewer
            // inside the room sees the triangles clockwise.
            box.normals.push_back(inward ? -face.outwardNormal : face.outwardNormal);
            box.uvs.push_back(uvs[k]);
            box.lightmapUvs.push_back(lightmap[k]);
        }
        // Face 2 starts at vertex 8 and yields triangles 8, 9, 10 and 10, 11, 8.
        const uint32_t first = 4 * f;
        for (uint32_t offset : {0u, 1u, 2u, 2u, 3u, 0u}) box.indices.push_back(first + offset);
    }
    if (inward) box.tangents = computeTangents(box.positions, box.uvs, box.indices);
    return box;
}

}  // namespace

GeometryData createBoxGeometry(float width, float height, float depth)
{
    return createBox(width, height, depth, false);
}

GeometryData createInwardBoxGeometry(float width, float height, float depth)
{
    return createBox(width, height, depth, true);
}

GeometryData createPyramidGeometry(float baseSize, float height)
{
    const float s = baseSize * 0.5f;
    const glm::vec3 apex(0.0f, height, 0.0f);
    const glm::vec3 corners[4] = {{-s, 0, -s}, {+s, 0, -s}, {+s, 0, +s}, {-s, 0, +s}};

    GeometryData pyramid;
    const glm::vec2 baseUvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        pyramid.positions.push_back(corners[k]);
        pyramid.normals.emplace_back(0.0f, -1.0f, 0.0f);
        pyramid.uvs.push_back(baseUvs[k]);
    }
    for (uint32_t index : {0u, 1u, 2u, 2u, 3u, 0u}) pyramid.indices.push_back(index);

    // Sides -z, +x, +z, -x: consecutive base corners, so each side winds the same way round the apex.
    for (int side = 0; side < 4; ++side) {
        const glm::vec3 p0 = corners[side];
        // The modulo closes the loop: side 3 runs from corner 3 back to corner 0.
        const glm::vec3 p1 = corners[(side + 1) % 4];
        const glm::vec3 normal = glm::normalize(glm::cross(p1 - p0, apex - p0));
        const glm::vec3 triangle[3] = {p0, p1, apex};
        const glm::vec2 triangleUvs[3] = {{0, 0}, {1, 0}, {0.5f, 1}};
        for (int k = 0; k < 3; ++k) {
            // Must come before the position is appended, since the current size is the index that
            // vertex is about to get. Side 0 receives 4, 5 and 6, after the four base vertices.
            pyramid.indices.push_back(static_cast<uint32_t>(pyramid.positions.size()));
            pyramid.positions.push_back(triangle[k]);
            pyramid.normals.push_back(normal);
            pyramid.uvs.push_back(triangleUvs[k]);
        }
    }
    // One entry per index, not per vertex: 18 for 16 vertices. The list must be at least as long
    // as the vertex list to cover every vertex fetch.
    pyramid.lightmapUvs.assign(pyramid.indices.size(), glm::vec2(1.0f, 1.0f));
    pyramid.tangents = computeTangents(pyramid.positions, pyramid.uvs, pyramid.indices);
    return pyramid;
}

// Vertex 0 is the top pole, vertex 1 the bottom pole, and ring i (1 to rows - 1) starts at 2 + (i
// - 1) * columns. All index arithmetic below relies on this layout. With 8 columns and 4 rows
// there are 26 vertices, and the last ring starts at 18.
GeometryData createSphereGeometry(uint32_t columns, uint32_t rows, float radius)
{
    const uint32_t C = columns;
    const uint32_t R = rows;
    GeometryData sphere;
    sphere.positions.emplace_back(0.0f, radius, 0.0f);
    sphere.normals.emplace_back(0.0f, 1.0f, 0.0f);
    sphere.uvs.emplace_back(0.0f, 0.0f);
    sphere.positions.emplace_back(0.0f, -radius, 0.0f);
    sphere.normals.emplace_back(0.0f, -1.0f, 0.0f);
    sphere.uvs.emplace_back(0.0f, 1.0f);

    // The caps refer to ring vertices that are appended below; only the counts must agree.
    const uint32_t lastRing = 2 + (R - 2) * C;
    for (uint32_t k = 0; k < C; ++k) {
        const uint32_t next = (k + 1) % C;
        sphere.indices.insert(sphere.indices.end(), {0u, 2 + next, 2 + k});
        sphere.indices.insert(sphere.indices.end(), {lastRing + k, lastRing + next, 1u});
    }

    // Rows 0 and R are the poles, already added above. With 4 rows the rings lie at 45, 90 and 135
    // degrees from the top.
    for (uint32_t i = 1; i < R; ++i) {
        const float phi = static_cast<float>(i) * pi / static_cast<float>(R);
        const float ringRadius = std::sin(phi) * radius;
        const float y = std::cos(phi) * radius;
        for (uint32_t j = 0; j < C; ++j) {
            // j + j supplies the factor 2 of a full turn: column 2 of 8 gives pi / 2.
            const float theta = static_cast<float>(j + j) * pi / static_cast<float>(C);
            const glm::vec3 position(std::cos(theta) * ringRadius, y, std::sin(theta) * ringRadius);
            sphere.positions.push_back(position);
            // The sphere is centred on the origin, so the position divided by its length is the
            // normal. The radius must not be 0.
            sphere.normals.push_back(position / glm::length(position));
            sphere.uvs.emplace_back(1.0f - theta / twoPi, phi / pi);
            // A band needs a ring above it, and ring 1 has only the pole, which the cap already
            // joins. At i = 3 with 8 columns, p is 10 (ring 2) and q is 18 (ring 3).
            if (i >= 2) {
                const uint32_t p = 2 + (i - 2) * C;
                const uint32_t q = p + C;
                const uint32_t n = (j + 1) % C;
                sphere.indices.insert(sphere.indices.end(), {q + j, p + n, q + n});
                sphere.indices.insert(sphere.indices.end(), {p + n, q + j, p + j});
            }
        }
    }
    sphere.tangents = computeTangents(sphere.positions, sphere.uvs, sphere.indices);
    sphere.lightmapUvs.assign(sphere.indices.size(), glm::vec2(1.0f, 1.0f));
    return sphere;
}

// Each triangle adds a unit tangent to its three corners, so large and small triangles weigh the
// same in a shared vertex's average. Every index must be valid in both positions and uvs. Normals
// are not an input, so the result is not made perpendicular to them.
std::vector<glm::vec3> computeTangents(std::vector<glm::vec3> positions, std::vector<glm::vec2> uvs,
                                       std::vector<uint32_t> indices)
{
    std::vector<glm::vec3> accumulated(positions.size(), glm::vec3(0.0f));
    std::vector<uint32_t> counts(positions.size(), 0);
    // The bound skips an incomplete triple at the end and also handles an empty list.
    for (size_t k = 0; k + 2 < indices.size(); k += 3) {
        const uint32_t i0 = indices[k];
        const uint32_t i1 = indices[k + 1];
        const uint32_t i2 = indices[k + 2];
        const glm::vec3 e1 = positions[i1] - positions[i0];
        const glm::vec3 e2 = positions[i2] - positions[i0];
        const float du1 = uvs[i1].x - uvs[i0].x;
        const float dv1 = uvs[i1].y - uvs[i0].y;
        const float du2 = uvs[i2].x - uvs[i0].x;
        const float dv2 = uvs[i2].y - uvs[i0].y;
        const float det = du1 * dv2 - du2 * dv1;
        // Collinear texture coordinates give no direction for u; such triangles do not vote.
        if (std::fabs(det) < 0.000001f) continue;
        // Solves the two edge equations for the direction in which u grows. The sign of det
        // matters: for e1 = (2, 0, 0) with uv step (-1, 0) and e2 = (0, 2, 0) with step (0, 1),
        // det is -1 and the tangent is (-1, 0, 0), as mirrored texture coordinates require.
        const glm::vec3 tangent = glm::normalize((dv2 * e1 - dv1 * e2) * (1.0f / det));
        for (uint32_t index : {i0, i1, i2}) {
            accumulated[index] += tangent;
            ++counts[index];
        }
    }
    std::vector<glm::vec3> tangents(positions.size());
    for (size_t v = 0; v < positions.size(); ++v) {
        tangents[v] = counts[v] < 1 ? glm::vec3(1.0f, 0.0f, 0.0f)
                                    : glm::normalize(accumulated[v] / static_cast<float>(counts[v]));
    }
    return tangents;
}
