// The arena's static boxes and their surface.
#include "Arena.h"

#include "GeometryData.h"

#include <iterator>

namespace {

const PhysicsMaterial arenaPhysics{1.0f, 0.5f, 0.5f};

}  // namespace

std::vector<RigidBody> createArenaBodies()
{
    struct ArenaBox {
        const char* name;
        glm::vec3 size;
        glm::vec3 position;
    };
    // The ceiling's lower face lies at the drawn room's ceiling (y = 10), so a shot upwards stays in the room.
    const ArenaBox boxes[] = {
        {"floor", {50.0f, 1.0f, 50.0f}, {0.0f, -0.5f, 0.0f}},  {"ceiling", {50.0f, 1.0f, 50.0f}, {0.0f, 10.5f, 0.0f}},
        {"wall", {50.0f, 50.0f, 1.0f}, {0.0f, 25.0f, -25.5f}}, {"wall", {50.0f, 50.0f, 1.0f}, {0.0f, 25.0f, 25.5f}},
        {"wall", {1.0f, 50.0f, 50.0f}, {25.5f, 25.0f, 0.0f}},  {"wall", {1.0f, 50.0f, 50.0f}, {-25.5f, 25.0f, 0.0f}},
    };
    std::vector<RigidBody> bodies;
    bodies.reserve(std::size(boxes));
    for (const ArenaBox& box : boxes) {
        bodies.emplace_back(box.name, 0.0f, true, 1, createBoxGeometry(box.size.x, box.size.y, box.size.z),
                            box.position, glm::vec3(0.0f), arenaPhysics);
    }
    return bodies;
}
