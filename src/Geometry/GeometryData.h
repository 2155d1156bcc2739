// Meshes on the CPU: the record every generator, the model import and the physics bodies share.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

// Seven lists in this order; per-vertex lists need not all hold the vertex count (see the generators).
struct GeometryData {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;  // triangle list
    std::vector<glm::vec3> colors;  // per-vertex RGB; only imported meshes fill it
    std::vector<glm::vec3> normals;
    std::vector<glm::vec3> tangents;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec2> lightmapUvs;
};

// Closed box centred on the origin, outward normals, no tangents.
GeometryData createBoxGeometry(float width, float height, float depth);
// The same box with normals pointing inward and tangents; the drawn, lightmapped arena room.
GeometryData createInwardBoxGeometry(float width, float height, float depth);
// Square base on y = 0, apex (0, height, 0).
GeometryData createPyramidGeometry(float baseSize, float height);
// UV sphere centred on the origin; columns >= 1, rows >= 2.
GeometryData createSphereGeometry(uint32_t columns, uint32_t rows, float radius);
// One tangent per position; (1, 0, 0) for vertices that only degenerate-UV triangles touch.
std::vector<glm::vec3> computeTangents(std::vector<glm::vec3> positions, std::vector<glm::vec2> uvs,
                                       std::vector<uint32_t> indices);
