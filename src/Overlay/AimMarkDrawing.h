// Internal to the overlay: the crosshair and the hit marker drawn over everything else of the frame.
#pragma once

#include "AimMark.h"

// Between the interface's new frame and its render: draws the mark at its place on the display (its size in
// interface pixels at a content scale of 1, scaled by contentScale). Nothing when it is not visible.
void drawAimMark(const AimMark& mark, float contentScale);
