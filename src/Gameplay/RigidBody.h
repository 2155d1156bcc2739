// A Transform whose position and rotation live in a Bullet rigid body built from a mesh.
#pragma once

#include "GeometryData.h"
#include "PhysicsWorld.h"
#include "Transform.h"

#include <memory>

class btRigidBody;
struct RigidBodyParts;

// Overrides only the pose reads (getPosition to getRotation) and writes (setPositionFromMatrix to
// rotateByMatrix); matrices, directions and rotateEuler follow the body through Transform. Copies share one
// Bullet body (and its shape, mesh and motion state), which is freed with the last copy; if it is still in a
// world at that moment it leaves the world first. Scale and parent stay per copy. Final: Transform has no
// virtual destructor, and bodies are held by value (optional, vector), never deleted through a Transform.
class RigidBody final : public Transform {
public:
    // name: not copied, pass a literal. mass 0 makes a static body. convex: convex hull of the first vertex of
    // every triangle, otherwise a triangle-mesh shape (static bodies only). tag: kept, never read.
    // rotationDegrees: Euler (pitch, yaw, roll). The body joins no world here.
    RigidBody(const char* name, float mass, bool convex, int tag, GeometryData geometry, glm::vec3 position,
              glm::vec3 rotationDegrees, PhysicsMaterial material);

    // Reads give the pose of the last fixed substep (not the interpolated motion state).
    glm::vec3 getPosition() const override;
    glm::mat4 getTranslationMatrix() const override;
    glm::vec3 getRotationEuler() const override;
    glm::mat4 getRotationMatrix() const override;
    glm::quat getRotation() const override;

    // Writes replace the body's world transform; they neither wake the body nor change its velocities.
    void setPositionFromMatrix(const glm::mat4& m) override;
    void setPosition(const glm::vec3& p) override;
    void translateByMatrix(const glm::mat4& m) override;
    void translate(const glm::vec3& d) override;
    void setRotation(const glm::quat& q) override;
    void setRotationFromMatrix(const glm::mat4& m) override;
    void setRotationEuler(const glm::vec3& degrees) override;
    void rotateByMatrix(const glm::mat4& m) override;

    // The shared Bullet body; valid as long as any copy of this RigidBody lives.
    btRigidBody* getBody() const;
    void activate(bool force);
    void applyCentralImpulse(const glm::vec3& impulse);  // velocity += impulse / mass
    void setLinearVelocity(const glm::vec3& v);
    glm::vec3 getLinearVelocity() const;
    glm::vec3 getTotalForce() const;
    // Clears force and torque, then applies f at the centre.
    void setForce(const glm::vec3& f);

    const char* getName() const { return name; }
    float getMass() const { return mass; }
    bool isConvex() const { return convex; }
    int getTag() const { return tag; }
    const GeometryData& getGeometry() const { return geometry; }

private:
    const char* name;
    float mass;
    bool convex;
    int tag;
    GeometryData geometry;
    std::shared_ptr<RigidBodyParts> parts;
};
