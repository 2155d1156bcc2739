// Vulkan-style projection built from a left-handed zero-to-one projection.
#include "PerspectiveMatrix.h"

#include <glm/gtc/matrix_transform.hpp>

glm::mat4 createPerspectiveMatrix(float fovY, float aspect, float near, float far)
{
    // Negating Y flips the image for Vulkan's downward clip-space Y; negating Z turns the left-handed
    // projection into one that looks along -Z of our right-handed world.
    const glm::mat4 flipYAndZ = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, -1.0f));
    return glm::perspectiveLH_ZO(fovY, aspect, near, far) * flipYAndZ;
}
