// RigidBody: collision shape and Bullet body from a mesh, and pose reads and writes through the body.
#include "RigidBody.h"

#include "RigidBodyParts.h"

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include <utility>

namespace {

btVector3 toBullet(const glm::vec3& v)
{
    return {v.x, v.y, v.z};
}

glm::vec3 toGlm(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}

// Same convention as Transform::setRotationEuler: Z * Y * X, X applied first.
btQuaternion quaternionFromEulerDegrees(const glm::vec3& degrees)
{
    // glm builds the quaternion from angles in radians. Bullet's constructor takes w last, so the
    // components are passed by name and not in glm's own constructor order.
    const glm::quat q(degrees * degreesToRadians);
    return {q.x, q.y, q.z, q.w};
}

// The caller owns the returned hull. Points shared by several triangles are added again each time:
// 36 indices give 12 points, whether or not some coincide.
btCollisionShape* makeConvexHull(const GeometryData& geometry)
{
    auto* hull = new btConvexHullShape();
    // One point per triangle is enough for the closed meshes the game builds: every corner starts a triangle.
    for (size_t i = 0; i < geometry.indices.size(); i += 3) {
        // The flag recomputes the hull's local bounds after each point, so they are valid as soon
        // as the loop ends.
        hull->addPoint(toBullet(geometry.positions[geometry.indices[i]]), true);
    }
    return hull;
}

// The caller owns the mesh and must keep it alive as long as a shape built on it.
btTriangleMesh* makeTriangleMesh(const GeometryData& geometry)
{
    auto* mesh = new btTriangleMesh(true, true);
    const auto& p = geometry.positions;
    const auto& idx = geometry.indices;
    // The bound drops an incomplete last triangle: 7 indices give the triangles at 0 and 3, and
    // index 6 is left out.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        // The last argument turns off the search for equal vertices, so each triangle stores its
        // own three corners.
        mesh->addTriangle(toBullet(p[idx[i]]), toBullet(p[idx[i + 1]]), toBullet(p[idx[i + 2]]), false);
    }
    return mesh;
}

}  // namespace

// The order matters. The world holds a plain pointer to the body, so the body leaves it first; the
// body refers to its motion state and shape, and a triangle-mesh shape reads its mesh, so each
// goes before what it uses. Pointers never set are null, which delete ignores.
RigidBodyParts::~RigidBodyParts()
{
    if (body && body->world) body->world->removeRigidBody(body);
    delete body;
    delete motionState;
    delete shape;
    delete triangleMesh;
}

RigidBody::RigidBody(const char* name, float mass, bool convex, int tag, GeometryData geometry, glm::vec3 position,
                     glm::vec3 rotationDegrees, PhysicsMaterial material)
    : name(name), mass(mass), convex(convex), tag(tag), geometry(std::move(geometry)),
      parts(std::make_shared<RigidBodyParts>())
{
    if (convex) {
        // The parameter of the same name has already been moved from, so the shape must be built
        // from the member.
        parts->shape = makeConvexHull(this->geometry);
    } else {
        // The mesh is kept in parts because the shape only refers to it and does not copy the
        // triangles.
        parts->triangleMesh = makeTriangleMesh(this->geometry);
        parts->shape = new btBvhTriangleMeshShape(parts->triangleMesh, true, true);
    }

    const btTransform start(quaternionFromEulerDegrees(rotationDegrees), toBullet(position));
    // The body takes its first world transform from this motion state, so it must exist before the
    // body is made.
    parts->motionState = new btDefaultMotionState(start);

    btVector3 inertia(0.0f, 0.0f, 0.0f);
    // A mass of 0 is Bullet's mark for a static body, which needs no inertia. The test also keeps
    // the call away from static triangle meshes, whose shape does not support it.
    if (mass != 0.0f) parts->shape->calculateLocalInertia(mass, inertia);

    // Settings not assigned below, angular damping among them, keep Bullet's defaults.
    btRigidBody::btRigidBodyConstructionInfo info(mass, parts->motionState, parts->shape, inertia);
    info.m_linearDamping = material.linearDamping;
    info.m_friction = material.friction;
    info.m_restitution = material.restitution;
    parts->body = new WorldTrackedBody(info);
    parts->body->setUserPointer(this);

    // The qualified names run the base versions and not the overrides. Later calls to setPosition
    // write the body alone.
    Transform::setPosition(position);
    Transform::setScale(glm::vec3(1.0f));
    Transform::removeParent();
}

glm::vec3 RigidBody::getPosition() const
{
    return toGlm(parts->body->getWorldTransform().getOrigin());
}

glm::mat4 RigidBody::getTranslationMatrix() const
{
    return glm::translate(glm::mat4(1.0f), getPosition());
}

// The angles are worked out from the orientation, so they can differ from those that were set: (0,
// 120, 0) reads back as 60 about Y with half turns about X and Z, which is the same pose.
glm::vec3 RigidBody::getRotationEuler() const
{
    return glm::eulerAngles(getRotation()) * radiansToDegrees;
}

// Rebuilds the matrix as Z * Y * X, the order quaternionFromEulerDegrees uses, so X is applied
// first.
glm::mat4 RigidBody::getRotationMatrix() const
{
    const glm::vec3 euler = getRotationEuler() * degreesToRadians;
    const glm::mat4 rx = glm::rotate(glm::mat4(1.0f), euler.x, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::mat4 ry = glm::rotate(glm::mat4(1.0f), euler.y, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 rz = glm::rotate(glm::mat4(1.0f), euler.z, glm::vec3(0.0f, 0.0f, 1.0f));
    return (rz * ry) * rx;
}

glm::quat RigidBody::getRotation() const
{
    btScalar yawZ = 0.0f;
    btScalar pitchY = 0.0f;
    btScalar rollX = 0.0f;
    // Bullet fills the angles in the order Z, Y, X, while the glm constructor below takes X, Y, Z.
    parts->body->getWorldTransform().getRotation().getEulerZYX(yawZ, pitchY, rollX);
    return glm::quat(glm::vec3(rollX, pitchY, yawZ));
}

// Uses only the translation column of m; its rotation and scale are ignored.
void RigidBody::setPositionFromMatrix(const glm::mat4& m)
{
    setPosition(glm::vec3(m[3]));
}

void RigidBody::setPosition(const glm::vec3& p)
{
    // The whole transform is copied and written back so that the rotation survives the change of
    // origin.
    btTransform t = parts->body->getWorldTransform();
    t.setOrigin(toBullet(p));
    parts->body->setWorldTransform(t);
}

void RigidBody::translateByMatrix(const glm::mat4& m)
{
    translate(glm::vec3(m[3]));
}

// d is along the world's axes and is not turned by the body's rotation.
void RigidBody::translate(const glm::vec3& d)
{
    setPosition(getPosition() + d);
}

// Goes through Euler angles in radians, in the same Z * Y * X order that getRotation reads, and
// keeps the origin.
void RigidBody::setRotation(const glm::quat& q)
{
    const glm::vec3 euler = glm::eulerAngles(q);
    btQuaternion rotation;
    rotation.setEulerZYX(euler.z, euler.y, euler.x);
    btTransform t = parts->body->getWorldTransform();
    t.setRotation(rotation);
    parts->body->setWorldTransform(t);
}

// The upper 3x3 part of m must be a pure rotation, since the conversion does not remove scale. Its
// translation is ignored.
void RigidBody::setRotationFromMatrix(const glm::mat4& m)
{
    setRotation(glm::quat_cast(m));
}

void RigidBody::setRotationEuler(const glm::vec3& degrees)
{
    btTransform t = parts->body->getWorldTransform();
    t.setRotation(quaternionFromEulerDegrees(degrees));
    parts->body->setWorldTransform(t);
}

// m is multiplied on the right, so it turns the body about its own axes. With the body at 90
// degrees about Y, a turn about X happens around the world's Z line.
void RigidBody::rotateByMatrix(const glm::mat4& m)
{
    setRotation(glm::quat_cast(getRotationMatrix() * m));
}

btRigidBody* RigidBody::getBody() const
{
    return parts->body;
}

// A sleeping body does not move until it is woken, and setLinearVelocity and applyCentralImpulse
// do not wake it.
void RigidBody::activate(bool force)
{
    parts->body->activate(force);
}

void RigidBody::applyCentralImpulse(const glm::vec3& impulse)
{
    parts->body->applyCentralImpulse(toBullet(impulse));
}

void RigidBody::setLinearVelocity(const glm::vec3& v)
{
    parts->body->setLinearVelocity(toBullet(v));
}

glm::vec3 RigidBody::getLinearVelocity() const
{
    return toGlm(parts->body->getLinearVelocity());
}

// Bullet zeroes the forces at the end of stepSimulation, so this shows what has gathered since
// then.
glm::vec3 RigidBody::getTotalForce() const
{
    return toGlm(parts->body->getTotalForce());
}

void RigidBody::setForce(const glm::vec3& f)
{
    // applyCentralForce adds to the total, so without the clear repeated calls would sum up. A
    // lasting force has to be set again for each world step.
    parts->body->clearForces();
    parts->body->applyCentralForce(toBullet(f));
}
