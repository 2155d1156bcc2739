// Scene object pose: position, rotation and scale, optionally hung below a parent, giving model matrices.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// Every query recomputes from the fields. All operations are virtual and call each other virtually, so a
// subclass that replaces only the pose reads and writes (RigidBody) moves the matrices and directions too.
// Angles are degrees. Copies share the parent link, not the parent. Held by value; never deleted through a
// base pointer, hence no virtual destructor.
class Transform {
public:
    Transform() = default;

    virtual glm::vec3 getPosition() const;
    virtual glm::mat4 getTranslationMatrix() const;
    // (pitch, yaw, roll) in degrees; yaw lies in [-90, 90] because it comes from an asin.
    virtual glm::vec3 getRotationEuler() const;
    // Rz(roll) * Ry(yaw) * Rx(pitch), rebuilt from the Euler angles.
    virtual glm::mat4 getRotationMatrix() const;
    virtual glm::quat getRotation() const;
    virtual glm::vec3 getForward() const;  // (0, 0, -1) when unrotated
    virtual glm::vec3 getUp() const;       // (0, 1, 0) when unrotated
    virtual glm::vec3 getRight() const;    // (1, 0, 0) when unrotated
    virtual glm::vec3 getScale() const;
    virtual glm::mat4 getScaleMatrix() const;
    // T * R * S.
    virtual glm::mat4 getModelMatrix() const;
    virtual glm::mat4 getWorldModelMatrix() const;
    // The parent's full world model matrix applied to the local translation.
    virtual glm::mat4 getWorldTranslationMatrix() const;
    virtual glm::vec3 getWorldPosition() const;
    // Only rotations are chained, so the result stays orthonormal under scaled parents.
    virtual glm::mat4 getWorldRotationMatrix() const;
    virtual glm::mat4 getWorldScaleMatrix() const;
    virtual bool hasParent() const;
    virtual Transform* getParent() const;

    virtual void setPositionFromMatrix(const glm::mat4& m);  // takes column 3
    virtual void setPosition(const glm::vec3& p);
    virtual void translateByMatrix(const glm::mat4& m);  // adds column 3
    virtual void translate(const glm::vec3& d);
    virtual void setRotation(const glm::quat& q);
    virtual void setRotationFromMatrix(const glm::mat4& m);
    virtual void setRotationEuler(const glm::vec3& degrees);
    // Applies m in the local frame: rotation of getRotationMatrix() * m.
    virtual void rotateByMatrix(const glm::mat4& m);
    // Goes through Euler angles, so yaw beyond +-90 folds back instead of accumulating.
    virtual void rotateEuler(const glm::vec3& degrees);
    virtual void setScaleFromMatrix(const glm::mat4& m);  // takes the diagonal
    virtual void setScale(const glm::vec3& s);
    virtual void scaleByMatrix(const glm::mat4& m);  // multiplies by the diagonal
    virtual void scale(const glm::vec3& s);
    // Non-owning; the parent must outlive this transform and chains must not form a cycle.
    virtual void setParent(Transform* p);
    virtual void removeParent();

private:
    glm::vec3 position{0.0f};
    glm::quat rotation{glm::vec3(0.0f)};
    glm::vec3 scaleFactors{1.0f};
    Transform* parent = nullptr;
    bool parentSet = false;
};

// Degree and radian factors shared by the scene objects.
inline constexpr float degreesToRadians = 0.017453292f;
inline constexpr float radiansToDegrees = 57.29578f;
