// Weapon: aiming the handgun along the camera and launching the bullet under a cooldown.
#include "Weapon.h"

Weapon::Weapon(float fireInterval, RigidBody* bullet, glm::vec3 restPosition, float bulletSpeed, Transform* parent,
               float offsetX)
    : bullet(bullet), fireInterval(fireInterval), bulletSpeed(bulletSpeed), restPosition(restPosition)
{
    transform = Transform{};
    transform.setPosition(glm::vec3(offsetX, 0.0f, 0.0f));
    transform.setParent(parent);
}

void Weapon::update(bool fireHeld, const glm::mat4& aim, float frameTimeMs)
{
    // Cancel the parent's rotation so the handgun's world rotation is the aim, however the body is turned.
    const glm::mat4 local = transform.getRotationMatrix();
    const glm::mat4 world = transform.getWorldRotationMatrix();
    const glm::mat4 parentRotation = world * glm::inverse(local);
    transform.setRotationFromMatrix(glm::inverse(parentRotation) * aim);

    if (cooldown > 0.0f) {
        cooldown -= frameTimeMs / 1000.0f;
        if (cooldown > 0.0f) return;
    }
    if (!fireHeld) return;
    cooldown = fireInterval;
    ++shotsFired;

    const glm::vec3 spawnPosition = glm::vec3(transform.getWorldTranslationMatrix()[3]);
    const glm::vec3 direction = -glm::vec3(aim[2]);
    fire(spawnPosition, direction, bulletSpeed);
}

ShotStart Weapon::shotAlong(const glm::mat4& aim) const
{
    // The handgun's world translation does not depend on its own rotation, so it is where update fires from.
    const glm::vec3 direction = -glm::vec3(aim[2]);
    return {glm::vec3(transform.getWorldTranslationMatrix()[3]), direction * bulletSpeed / bullet->getMass()};
}

void Weapon::fire(const glm::vec3& spawnPosition, const glm::vec3& direction, float speed)
{
    bullet->activate(true);
    bullet->setPosition(spawnPosition);
    bullet->setLinearVelocity(glm::vec3(0.0f));
    bullet->applyCentralImpulse(direction * speed);
}
