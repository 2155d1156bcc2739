// Transform: local and world matrices, Euler conversions and direction vectors from the stored pose.
#include "Transform.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

// Turns a stored pose (position, quaternion, scale) into matrices and directions on demand;
// nothing is cached, so a write shows in the next query. Local matrices are built from the fields,
// and the world versions recurse up the parent chain, multiplying each parent's result on the
// left. Setters that take a matrix pick out the one part they need and ignore the rest of it.
glm::vec3 diagonalOf(const glm::mat4& m)
{
    return {m[0][0], m[1][1], m[2][2]};
}

glm::vec3 translationOf(const glm::mat4& m)
{
    return glm::vec3(m[3]);
}

}  // namespace

glm::vec3 Transform::getPosition() const
{
    return position;
}

glm::mat4 Transform::getTranslationMatrix() const
{
    return glm::translate(glm::mat4(1.0f), position);
}

glm::vec3 Transform::getRotationEuler() const
{
    return glm::eulerAngles(rotation) * radiansToDegrees;
}

glm::mat4 Transform::getRotationMatrix() const
{
    // Three separate reads keep every axis routed through the (possibly overridden) Euler source.
    const float pitch = getRotationEuler().x * degreesToRadians;
    const float yaw = getRotationEuler().y * degreesToRadians;
    const float roll = getRotationEuler().z * degreesToRadians;
    const glm::mat4 rx = glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::mat4 ry = glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 rz = glm::rotate(glm::mat4(1.0f), roll, glm::vec3(0.0f, 0.0f, 1.0f));
    // With column vectors the rightmost factor acts first: pitch, then yaw, then roll. glm builds
    // a quaternion from Euler angles in the same order, so setRotationEuler and this matrix agree;
    // change both or neither.
    return (rz * ry) * rx;
}

glm::quat Transform::getRotation() const
{
    return rotation;
}

glm::vec3 Transform::getForward() const
{
    // Column 2 is where the local +z axis ends up, and forward is its opposite. The parent's
    // rotation is not included.
    return glm::normalize(-glm::vec3(getRotationMatrix()[2]));
}

glm::vec3 Transform::getUp() const
{
    return glm::normalize(glm::vec3(getRotationMatrix()[1]));
}

glm::vec3 Transform::getRight() const
{
    return glm::normalize(glm::vec3(getRotationMatrix()[0]));
}

glm::vec3 Transform::getScale() const
{
    return scaleFactors;
}

glm::mat4 Transform::getScaleMatrix() const
{
    return glm::scale(glm::mat4(1.0f), scaleFactors);
}

glm::mat4 Transform::getModelMatrix() const
{
    const glm::mat4 s = getScaleMatrix();
    const glm::mat4 r = getRotationMatrix();
    const glm::mat4 t = getTranslationMatrix();
    return t * r * s;
}

glm::mat4 Transform::getWorldModelMatrix() const
{
    if (hasParent()) return getParent()->getWorldModelMatrix() * getModelMatrix();
    return getModelMatrix();
}

glm::mat4 Transform::getWorldTranslationMatrix() const
{
    // The parent's scale and rotation act on the offset too: under an unrotated parent at x = 10
    // with scale 2, a local x of 1 lands at 12.
    if (hasParent()) return getParent()->getWorldModelMatrix() * getTranslationMatrix();
    return getTranslationMatrix();
}

glm::vec3 Transform::getWorldPosition() const
{
    return translationOf(getWorldTranslationMatrix());
}

glm::mat4 Transform::getWorldRotationMatrix() const
{
    if (hasParent()) return getParent()->getWorldRotationMatrix() * getRotationMatrix();
    return getRotationMatrix();
}

glm::mat4 Transform::getWorldScaleMatrix() const
{
    if (hasParent()) return getParent()->getWorldScaleMatrix() * getScaleMatrix();
    return getScaleMatrix();
}

bool Transform::hasParent() const
{
    return parentSet;
}

Transform* Transform::getParent() const
{
    return parent;
}

void Transform::setPositionFromMatrix(const glm::mat4& m)
{
    position = translationOf(m);
}

void Transform::setPosition(const glm::vec3& p)
{
    position = p;
}

void Transform::translateByMatrix(const glm::mat4& m)
{
    position += translationOf(m);
}

void Transform::translate(const glm::vec3& d)
{
    position += d;
}

void Transform::setRotation(const glm::quat& q)
{
    rotation = q;
}

void Transform::setRotationFromMatrix(const glm::mat4& m)
{
    // m must be a pure rotation, because quat_cast reads its upper 3x3 part as orthonormal axes.
    rotation = glm::quat_cast(m);
}

void Transform::setRotationEuler(const glm::vec3& degrees)
{
    rotation = glm::quat(degrees * degreesToRadians);
}

void Transform::rotateByMatrix(const glm::mat4& m)
{
    rotation = glm::quat_cast(getRotationMatrix() * m);
}

void Transform::rotateEuler(const glm::vec3& degrees)
{
    // Adding 20 to a yaw of 80 stores 100, which reads back as yaw 80 with pitch and roll at 180
    // degrees.
    setRotationEuler(getRotationEuler() + degrees);
}

void Transform::setScaleFromMatrix(const glm::mat4& m)
{
    // The diagonal equals the scale only while m holds no rotation: a quarter turn about z leaves
    // zeros in x and y.
    scaleFactors = diagonalOf(m);
}

void Transform::setScale(const glm::vec3& s)
{
    scaleFactors = s;
}

void Transform::scaleByMatrix(const glm::mat4& m)
{
    scaleFactors *= diagonalOf(m);
}

void Transform::scale(const glm::vec3& s)
{
    scaleFactors *= s;
}

void Transform::setParent(Transform* p)
{
    parent = p;
    parentSet = true;
}

void Transform::removeParent()
{
    // The local pose is kept and now counts as the world pose, so a child moves unless its parent
    // was at identity.
    parent = nullptr;
    parentSet = false;
}
