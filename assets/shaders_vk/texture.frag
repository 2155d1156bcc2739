#version 440
// Scene objects: the lightmapped room, normal-mapped targets and plain textured objects, lit by the
// scene's directional and point light. N shows normals, T texture coordinates, B the lighting alone,
// M switches the specular highlights.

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

layout(set = 0, binding = 1) uniform DirectionalLight {
    vec4 color;
    vec4 direction;
} directionalLight;

layout(set = 0, binding = 2) uniform PointLight {
    vec4 color;
    vec4 position;
    vec4 attenuation;  // constant, linear, quadratic
} pointLight;

// (1, 0, 0, 0) lightmapped room, (0, 1, 0, 0) normal-mapped object, zero: plain textured object.
layout(set = 0, binding = 3) uniform ShadingSelector {
    vec4 selector;
} shading;

// Which path this pipeline's shader carries, fixed when the pipeline is built: 0 the objects (plain or
// normal-mapped by the selector), 1 the lightmapped room. The room covers most of the screen, so it must not
// pay for the objects' normal mapping and direct lighting, and the objects need no lightmap.
layout(constant_id = 0) const uint shadingPath = 0u;
const uint roomPath = 1u;

layout(set = 0, binding = 4) uniform sampler2D diffuseTexture;
layout(set = 0, binding = 5) uniform sampler2D lightmapTexture;
layout(set = 0, binding = 6) uniform sampler2D normalMap;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in vec3 worldTangent;
layout(location = 4) in vec2 lightmapCoord;

layout(location = 0) out vec4 outColor;

// Normal maps are sampled through sRGB views; undo the decoding to get the stored vector back.
vec3 encodeSrgb(vec3 linear)
{
    return mix(linear * 12.92, 1.055 * pow(linear, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), linear));
}

// The flags choose results arithmetically rather than through branches: the software rasteriser rebuilds a
// shader for every draw whose uniforms steer its control flow, which made each draw cost milliseconds. The
// branch on shadingPath is different: a constant, folded away when the pipeline is built.
vec3 shadingNormal(vec3 n)
{
    vec3 t = worldTangent - n * dot(n, worldTangent);
    float tangentLength2 = dot(t, t);
    t *= inversesqrt(max(tangentLength2, 1e-8));
    vec3 b = cross(n, t);
    vec3 tangentSpace = encodeSrgb(texture(normalMap, texCoord).rgb) * 2.0 - 1.0;
    vec3 mapped = mat3(t, b, n) * tangentSpace;
    mapped *= inversesqrt(max(dot(mapped, mapped), 1e-12));
    // Normal-mapped objects only, and only where the mesh has a usable tangent.
    float useMap = step(0.5, shading.selector.y) * step(1e-8, tangentLength2);
    return mix(n, mapped, useMap);
}

// Ambient, diffuse and specular light reaching this fragment from both lights.
vec3 directLighting(vec3 n)
{
    float ambient = object.material.x;
    float diffuse = object.material.y;
    float specular = object.material.z * float(object.toggleM != 0u);
    float exponent = max(object.material.w, 1.0);
    vec3 toEye = normalize(object.cameraPosition.xyz - worldPosition);

    vec3 toSun = normalize(-directionalLight.direction.xyz);
    vec3 light = directionalLight.color.rgb * (ambient + diffuse * max(dot(n, toSun), 0.0));

    vec3 toLamp = pointLight.position.xyz - worldPosition;
    float distance = length(toLamp);
    toLamp /= max(distance, 1e-4);
    float attenuation = 1.0 / max(pointLight.attenuation.x + pointLight.attenuation.y * distance +
                                      pointLight.attenuation.z * distance * distance, 1e-4);
    float lambert = max(dot(n, toLamp), 0.0);
    float highlight = float(lambert > 0.0) * pow(max(dot(n, normalize(toLamp + toEye)), 0.0), exponent);
    light += pointLight.color.rgb * attenuation * (ambient * 0.5 + diffuse * lambert + specular * highlight);
    return light;
}

void main()
{
    vec3 n = normalize(worldNormal);
    vec3 textured = texture(diffuseTexture, texCoord).rgb * object.color.rgb;

    vec3 light;
    vec3 albedo;
    if (shadingPath == roomPath) {
        // The room's light was baked (v runs up the lightmap); its diffuse texture is the procedural noise,
        // toned down so that the light's falloff stays readable.
        light = texture(lightmapTexture, vec2(lightmapCoord.x, 1.0 - lightmapCoord.y)).rgb;
        albedo = mix(vec3(0.7), textured, 0.35);
    } else {
        light = directLighting(shadingNormal(n));
        albedo = textured;
    }
    albedo = mix(albedo, vec3(0.8), float(object.toggleB != 0u));
    vec3 colour = albedo * light;

    colour = mix(colour, vec3(fract(texCoord), 0.0), float(object.texcoords != 0u));
    colour = mix(colour, n * 0.5 + 0.5, float(object.normals != 0u));
    outColor = vec4(colour, 1.0);
}
