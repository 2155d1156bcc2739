// Enemy: target movement and bouncing, and the one global target list with its game-over flag.
#include "Enemy.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Targets register here for their whole life. Never destroyed: the scene that owns the targets may be a static
// object of another file, and the order of destruction at exit across files is not defined (a run that ends by a
// fatal error destroys the scene there).
std::vector<Enemy*>& registeredEnemies()
{
    static auto* const list = new std::vector<Enemy*>();
    return *list;
}
bool playerWasHit = false;

const glm::vec3 bulletTestOffset{0.0f, 0.5f, 0.0f};

glm::vec3 randomStartDirection()
{
    const int r1 = std::rand();
    const int r2 = std::rand();
    const int r3 = std::rand();
    const glm::vec3 d(static_cast<float>(r3), static_cast<float>(r2), static_cast<float>(r1));
    // All three zero cannot be normalised; the box diagonal is as good a start as any.
    if (d == glm::vec3(0.0f)) return glm::normalize(glm::vec3(1.0f));
    return glm::normalize(d);
}

}  // namespace

EnemyBounds makeBounds(glm::vec3 a, glm::vec3 b)
{
    return {glm::max(a, b), glm::min(a, b)};
}

Enemy::Enemy(const EnemyBounds& bounds, float speed, float playerHitRadius, float bulletHitRadius)
    : speed(speed), playerHitRadius(playerHitRadius), bulletHitRadius(bulletHitRadius)
{
    transform.setPosition(bounds.min);
    boundsMax = bounds.max;
    boundsMin = bounds.min;
    direction = randomStartDirection();
    registeredEnemies().push_back(this);
}

Enemy::~Enemy()
{
    std::erase(registeredEnemies(), this);
}

void Enemy::move(float frameTimeMs)
{
    const glm::vec3 p = transform.getPosition() + direction * speed * frameTimeMs / 1000.0f;
    transform.setPosition(p);
    for (int axis = 0; axis < 3; ++axis) {
        const bool pastMax = p[axis] >= boundsMax[axis] && direction[axis] > 0.0f;
        const bool pastMin = p[axis] <= boundsMin[axis] && direction[axis] < 0.0f;
        if (pastMax || pastMin) direction[axis] = -direction[axis];
    }
}

glm::vec3 Enemy::bulletTestCentre() const
{
    return transform.getWorldPosition() + bulletTestOffset;
}

void updateEnemies(glm::vec3 playerPosition, glm::vec3 bulletPosition, float frameTimeMs)
{
    for (Enemy* listed : registeredEnemies()) {
        Enemy& enemy = *listed;
        if (!enemy.isActive()) continue;
        const glm::vec3 w = enemy.getTransform().getWorldPosition();
        if (glm::distance(w, playerPosition) <= enemy.getPlayerHitRadius()) {
            playerWasHit = true;
            return;
        }
        if (glm::distance(enemy.bulletTestCentre(), bulletPosition) <= enemy.getBulletHitRadius()) {
            enemy.deactivate();
        } else {
            enemy.move(frameTimeMs);
        }
    }
}

bool playerHit()
{
    return playerWasHit;
}

bool allEnemiesInactive()
{
    const std::vector<Enemy*>& list = registeredEnemies();
    return std::none_of(list.begin(), list.end(), [](const Enemy* e) { return e->isActive(); });
}

std::vector<Enemy*> getEnemies()
{
    return registeredEnemies();
}

void resetEnemies()
{
    registeredEnemies().clear();
    playerWasHit = false;
}
