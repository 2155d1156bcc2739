// Particles on the CPU: the records, the random draws, the two emitters and the swap-compacting update.
#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <functional>
#include <vector>

// One particle; a never-used slot has size 1 and everything else zero.
struct Particle {
    glm::vec3 position{0.0f};  // world units
    glm::vec3 velocity{0.0f};  // world units per second
    glm::vec4 color{0.0f};     // RGBA, copied to the instance unchanged
    float size = 1.0f;         // half the quad's side, world units
    float life = 0.0f;         // seconds left; dead once <= 0 after an update
};

// What the vertex shader reads per instance (binding 1): position and size, then colour.
struct ParticleInstance {
    glm::vec4 positionAndSize{0.0f};
    glm::vec4 color{0.0f};
};
static_assert(sizeof(ParticleInstance) == 32, "the particle pipeline reads 32-byte instances");

// Moves one particle by dt seconds.
using ParticleUpdateFunction = std::function<void(float seconds, Particle& particle)>;

// life -= dt; position += dt * velocity. No gravity, drag or fading.
void standardParticleMotion(float seconds, Particle& particle);

// R(a, b) = a + (b - a) * u, u in [0, 1) built from four successive rand() calls, one byte (0..254) each.
float randomInRange(float from, float to);
// A random unit vector from the two draws theta = R(0, 2 pi), c = R(-1, 1), in that order.
glm::vec3 randomUnitVector();

// Fixed-capacity pool: live particles occupy the first activeCount entries of particles.
struct ParticlePool {
    explicit ParticlePool(std::size_t capacity);

    // Sizes particles (fresh slots: size 1) and instances (zeroed) to the capacity; emitting needs it first.
    void allocateSlots();

    // Both emit min(count, free slots) particles at position and return how many; no message when full.
    // Mixed red, blue and grey sparks flying in every direction at 1.5 units per second.
    std::size_t emitBurst(std::size_t count, const glm::vec3& position);
    // Yellow sparks whose direction is tilted upwards (every one has a positive y velocity).
    std::size_t emitRisingBurst(std::size_t count, const glm::vec3& position);

    // No particle lives any more, and every slot is as allocateSlots left it (a new round's empty pool).
    void clear();

    // Moves every live particle once by elapsedMilliseconds, retires the dead by swapping them behind the
    // live range, and writes the survivors' instances packed into the first activeCount entries.
    void simulate(float elapsedMilliseconds);

    std::size_t capacity = 0;
    std::size_t activeCount = 0;
    std::vector<Particle> particles;
    std::vector<ParticleInstance> instances;
    ParticleUpdateFunction updateFunction = standardParticleMotion;  // an empty one makes simulate throw
};
