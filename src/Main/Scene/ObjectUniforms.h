// The 256-byte uniform block every drawn object owns (binding 0), laid out as the object shaders read it.
#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>

// std140 layout; matrices column-major; a default block is all zero bytes. Rewritten for every object every frame after the frame fence wait.
struct ObjectUniforms {
    glm::vec4 color{0.0f};                 // (1, 1, 1, 1) for every drawn object
    glm::mat4 modelMatrix{0.0f};           // object to world
    glm::mat4 normalMatrix{0.0f};          // transpose(inverse(modelMatrix))
    glm::mat4 viewProjectionMatrix{0.0f};  // active camera: projection * view
    glm::vec4 cameraPosition{0.0f};        // active camera's world position, w = 1
    glm::vec4 material{0.0f};              // ambient, diffuse, specular factors, specular exponent
    uint32_t normals = 0;                  // shader flags, 1 on and 0 off
    uint32_t texcoords = 0;
    uint32_t toggleB = 0;
    uint32_t toggleM = 0;
};

static_assert(sizeof(ObjectUniforms) == 256, "the shaders read a 256-byte block");
static_assert(offsetof(ObjectUniforms, color) == 0);
static_assert(offsetof(ObjectUniforms, modelMatrix) == 16);
static_assert(offsetof(ObjectUniforms, normalMatrix) == 80);
static_assert(offsetof(ObjectUniforms, viewProjectionMatrix) == 144);
static_assert(offsetof(ObjectUniforms, cameraPosition) == 208);
static_assert(offsetof(ObjectUniforms, material) == 224);
static_assert(offsetof(ObjectUniforms, normals) == 240);
static_assert(offsetof(ObjectUniforms, texcoords) == 244);
static_assert(offsetof(ObjectUniforms, toggleB) == 248);
static_assert(offsetof(ObjectUniforms, toggleM) == 252);

// Scene-wide light at binding 1 (32 bytes).
struct DirectionalLightUniforms {
    glm::vec4 color{0.0f};
    glm::vec4 direction{0.0f};  // the way the light travels, w = 0
};
static_assert(sizeof(DirectionalLightUniforms) == 32);

// Scene-wide light at binding 2 (48 bytes).
struct PointLightUniforms {
    glm::vec4 color{0.0f};
    glm::vec4 position{0.0f};     // world space, w = 1
    glm::vec4 attenuation{0.0f};  // constant, linear, quadratic, 0
};
static_assert(sizeof(PointLightUniforms) == 48);

// Per-object model matrix, normal matrix and material, with the rest of the block left as it is.
inline void setObjectTransform(ObjectUniforms& block, const glm::mat4& model, const glm::vec4& material)
{
    block.modelMatrix = model;
    block.normalMatrix = glm::transpose(glm::inverse(model));
    block.material = material;
}
