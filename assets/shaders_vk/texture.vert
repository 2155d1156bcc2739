#version 440
// Scene objects: transforms the mesh into clip space and hands world-space data to the fragment stage.

layout(set = 0, binding = 0) uniform ObjectUniforms {
    vec4 color;
    mat4 modelMatrix;
    mat4 normalMatrix;
    mat4 viewProjectionMatrix;
    vec4 cameraPosition;
    vec4 material;  // ambient, diffuse, specular factors, specular exponent
    uint normals;
    uint texcoords;
    uint toggleB;
    uint toggleM;
} object;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;  // or the vertex colour's red and green when the mesh has colours
layout(location = 3) in vec3 inTangent;
layout(location = 4) in vec2 inLightmapCoord;

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec2 texCoord;
layout(location = 3) out vec3 worldTangent;
layout(location = 4) out vec2 lightmapCoord;

void main()
{
    vec4 world = object.modelMatrix * vec4(inPosition, 1.0);
    worldPosition = world.xyz;
    worldNormal = mat3(object.normalMatrix) * inNormal;
    worldTangent = mat3(object.modelMatrix) * inTangent;
    texCoord = inTexCoord;
    lightmapCoord = inLightmapCoord;
    gl_Position = object.viewProjectionMatrix * world;
}
