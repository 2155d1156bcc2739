// The scene's per-frame phases, called by the main loop at fixed points of each frame.
#pragma once

// Once before the loop, after the input callbacks are installed: physics world and particle system.
void startScene();
// Every frame after the frame timer's tick; dtMs is the frame time in whole milliseconds.
void updateScene(float dtMs);
// Every frame after the frame fence wait: uniform blocks and particle uploads.
void uploadScene(float dtMs);
// Every frame inside the render pass, recording into crvGetCurrentCommandBuffer().
void drawScene();
// Once at shutdown, after the depth image is gone and before the framework is destroyed.
void destroyScene();
