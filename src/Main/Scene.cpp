// The scene's per-frame phases, called by the main loop at fixed points of each frame.
#include "Scene.h"

// The bodies stay empty until the scene assembly provides the objects they work on: pipelines, meshes,
// cameras, player, weapon, targets and particles.

void startScene()
{
    // Filled by the scene assembly: physics world with its bodies, particle system resources.
}

void updateScene(float /*dtMs*/)
{
    // Filled by the scene assembly: physics step, targets, player, weapon and cameras by camera mode.
}

void uploadScene(float /*dtMs*/)
{
    // Filled by the scene assembly: every object's uniform block, particle bursts and upload.
}

void drawScene()
{
    // Filled by the scene assembly: particles, then every visible object, the room last.
}

void destroyScene()
{
    // Filled by the scene assembly: every object it made, in reverse dependency order.
}
