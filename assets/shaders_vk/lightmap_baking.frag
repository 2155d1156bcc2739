#version 440
// Lightmap bake: the light one texel of the room receives from the scene's point and directional lights.

layout(set = 0, binding = 1) uniform DirectionalLight {
    vec4 color;
    vec4 direction;  // the way the light travels
} directionalLight;

layout(set = 0, binding = 2) uniform PointLight {
    vec4 color;
    vec4 position;     // world space
    vec4 attenuation;  // constant, linear, quadratic
} pointLight;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;

layout(location = 0) out vec4 outColor;

// A floor of light so that no wall turns fully black.
const float ambient = 0.08;
// The point light's share, below one so the pool under it keeps its gradient instead of clipping.
const float pointIntensity = 0.7;
// Distance at which the point light has faded out completely (the room's far corners lie near 36).
const float pointRange = 40.0;
// Distance at which the inverse-square part has halved the light.
const float falloffDistance = 12.0;

float pointFalloff(float distance)
{
    // The room's attenuation factors are constant only, which would light every wall alike; a windowed
    // inverse square keeps a bright pool below the lamp and dim corners.
    float window = clamp(1.0 - pow(distance / pointRange, 4.0), 0.0, 1.0);
    float ratio = distance / falloffDistance;
    return window * window / (1.0 + ratio * ratio);
}

void main()
{
    vec3 n = normalize(worldNormal);

    vec3 toLight = pointLight.position.xyz - worldPosition;
    float distance = length(toLight);
    float lambert = max(dot(n, toLight / max(distance, 1e-4)), 0.0);
    vec3 factors = pointLight.attenuation.xyz;
    float attenuation = 1.0 / max(factors.x + factors.y * distance + factors.z * distance * distance, 1e-4);
    vec3 point = pointLight.color.rgb * (pointIntensity * lambert * attenuation * pointFalloff(distance));

    vec3 directional = directionalLight.color.rgb * max(dot(n, -normalize(directionalLight.direction.xyz)), 0.0);

    outColor = vec4(clamp(vec3(ambient) + directional + point, 0.0, 1.0), 1.0);
}
