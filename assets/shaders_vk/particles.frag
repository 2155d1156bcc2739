#version 440
// Particles: a soft round dot; the pipeline does not blend, so the quad's corners are cut away.

layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 color;

layout(location = 0) out vec4 outColor;

void main()
{
    float radiusSquared = dot(corner, corner);
    if (radiusSquared > 1.0)
        discard;
    // Brighter core, darker rim: the softness shows without blending.
    float core = 1.0 - radiusSquared;
    outColor = vec4(color.rgb * mix(0.45, 1.0, core), color.a * core);
}
