#version 440
// Particles: one camera-facing quad per instance, sized and coloured by the instance.

layout(set = 0, binding = 0) uniform Camera {
    mat4 view;
    mat4 projection;
} camera;

layout(location = 0) in vec3 inCorner;           // quad corner in -1..1
layout(location = 1) in vec4 inPositionAndSize;  // world position, half the quad's side
layout(location = 2) in vec4 inColor;

layout(location = 0) out vec2 corner;
layout(location = 1) out vec4 color;

void main()
{
    // The view matrix's rows hold the camera's right and up axes in world space, so the quad always faces it.
    vec3 right = vec3(camera.view[0][0], camera.view[1][0], camera.view[2][0]);
    vec3 up = vec3(camera.view[0][1], camera.view[1][1], camera.view[2][1]);
    vec3 world = inPositionAndSize.xyz + (right * inCorner.x + up * inCorner.y) * inPositionAndSize.w;
    corner = inCorner.xy;
    color = inColor;
    gl_Position = camera.projection * camera.view * vec4(world, 1.0);
}
