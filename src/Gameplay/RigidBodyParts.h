// Internal to gameplay: the Bullet objects one RigidBody and all its copies share, and their world link.
#pragma once

#include <btBulletDynamicsCommon.h>

// A Bullet body that remembers the world holding it, so whichever of body and world goes first can undo the
// membership before anything is freed.
class WorldTrackedBody : public btRigidBody {
public:
    explicit WorldTrackedBody(const btRigidBodyConstructionInfo& info) : btRigidBody(info) {}

    btDiscreteDynamicsWorld* world = nullptr;  // not owned; set by addRigidBody, cleared on removal
};

// Freed once, when the last RigidBody copy releases it; leaves the world first if still in one.
struct RigidBodyParts {
    RigidBodyParts() = default;
    RigidBodyParts(const RigidBodyParts&) = delete;
    RigidBodyParts& operator=(const RigidBodyParts&) = delete;
    ~RigidBodyParts();

    WorldTrackedBody* body = nullptr;
    btCollisionShape* shape = nullptr;
    btTriangleMesh* triangleMesh = nullptr;  // only for triangle-mesh shapes
    btDefaultMotionState* motionState = nullptr;
};
