// Projection shared by all cameras: right-handed, looking along -Z, depth in [0, 1], clip-space Y down.
#pragma once

#include <glm/glm.hpp>

// fovY in radians (vertical), aspect = width / height, near and far > 0 with far > near.
glm::mat4 createPerspectiveMatrix(float fovY, float aspect, float near, float far);
