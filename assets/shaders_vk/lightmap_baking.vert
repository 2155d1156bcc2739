#version 440
// Lightmap bake: unfolds each room triangle onto its lightmap cell so that every covered texel is shaded once.

layout(set = 0, binding = 0) uniform ObjectUniforms {
    vec4 color;
    mat4 modelMatrix;
    mat4 normalMatrix;
    mat4 viewProjectionMatrix;
    vec4 cameraPosition;
    vec4 material;
    uint normals;
    uint texcoords;
    uint toggleB;
    uint toggleM;
} object;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in vec3 inTangent;
layout(location = 4) in vec2 inLightmapCoord;

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;

void main()
{
    // Texture coordinates and tangents play no part in the light a surface receives; they are declared so
    // that the mesh's full vertex layout binds unchanged.
    worldPosition = (object.modelMatrix * vec4(inPosition, 1.0)).xyz;
    worldNormal = mat3(object.normalMatrix) * inNormal;
    // v runs up the image (row 1 - v) so that the atlas triangles, counter-clockwise in (u, v), face the
    // rasteriser; lookups therefore read the lightmap at (u, 1 - v).
    gl_Position = vec4(inLightmapCoord.x * 2.0 - 1.0, 1.0 - inLightmapCoord.y * 2.0, 0.0, 1.0);
}
