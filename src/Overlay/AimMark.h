// What the crosshair shows in one frame: where the next shot lands and whether a hit was just made. Filled by the
// frame loop; the overlay draws it and writes nothing back.
#pragma once

#include <glm/glm.hpp>

struct AimMark {
    bool visible = false;    // the player view, a point on the screen: otherwise no crosshair
    glm::vec2 screen{0.5f};  // the point as a fraction of the window's width and height from its top left
    bool onTarget = false;   // the shot passes through a target's hit sphere on its way
    float hitCue = 0.0f;     // the hit marker's strength: 1 in the frame a target was struck, fading to 0
    // A player's run: how much of the handgun's cooldown is left (1 just after a shot, 0 ready), shown as an arc
    // that closes round the crosshair, so that a click inside it is seen to wait.
    float cooldown = 0.0f;
};
