// The arena's solid walls: the floor, the ceiling and four walls as static boxes, simulated and never drawn.
#pragma once

#include "RigidBody.h"

#include <vector>

// The six boxes, floor first, then the ceiling and the walls; each joins no world here. The inside spans
// x and z from -25 to 25 and y from 0 to 10.
std::vector<RigidBody> createArenaBodies();
