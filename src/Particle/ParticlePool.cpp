// Particles on the CPU: random draws, emitters and the swap-compacting update.
#include "ParticlePool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// Keeps the live particles packed at the front of a fixed array. The emitters fill the slots just
// past activeCount and then raise it; simulate moves the live ones, swaps the dead out of the
// range and writes the survivors' instances. allocateSlots has to run before anything is emitted.
// The randomness comes from the process-wide rand() sequence, so the number and order of draws
// shape all later results.
constexpr float twoPi = 6.2831855f;
constexpr float burstSpeed = 1.5f;
constexpr float particleSize = 0.05f;
constexpr float shortestLife = 0.5f;  // seconds
constexpr float longestLife = 1.2f;   // seconds

// One byte of randomness per rand() call; mod 255 keeps it in 0..254, as the game always drew it.
uint32_t randomByte()
{
    return static_cast<uint32_t>(std::rand() % 255);
}

}  // namespace

void standardParticleMotion(float seconds, Particle& particle)
{
    particle.life -= seconds;
    particle.position += seconds * particle.velocity;
}

float randomInRange(float from, float to)
{
    // Unsigned arithmetic: the top byte times 2^24 does not fit a signed int.
    uint32_t bits = randomByte();
    // One draw per statement, lowest byte first, fixes the order of the rand() calls. With all
    // four bytes at 254 the sum is 4278124286, which fits 32 bits and keeps unit at about 0.996,
    // below 1.
    bits += 256u * randomByte();
    bits += 65536u * randomByte();
    bits += 16777216u * randomByte();
    const float unit = static_cast<float>(bits) * (1.0f / 4294967296.0f);
    return from + (to - from) * unit;
}

glm::vec3 randomUnitVector()
{
    const float theta = randomInRange(0.0f, twoPi);
    const float c = randomInRange(-1.0f, 1.0f);
    // Drawing the cosine evenly and taking its angle spreads directions evenly over the sphere; an
    // evenly drawn angle would crowd them at the poles.
    const float phi = std::acos(c);
    return {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
}

ParticlePool::ParticlePool(std::size_t capacity) : capacity(capacity) {}

void ParticlePool::allocateSlots()
{
    particles.resize(capacity);
    instances.resize(capacity);
}

void ParticlePool::clear()
{
    activeCount = 0;
    // Assigning the current size resets the values but not the slot count, so a pool that was
    // never allocated stays without slots.
    particles.assign(particles.size(), Particle{});
    instances.assign(instances.size(), ParticleInstance{});
}

std::size_t ParticlePool::emitBurst(std::size_t count, const glm::vec3& position)
{
    // Relies on activeCount being at most capacity, as the unsigned subtraction would otherwise
    // wrap. With 100 slots and 90 live, a burst of 50 emits 10.
    const std::size_t n = std::min(count, capacity - activeCount);
    for (std::size_t i = 0; i < n; ++i) {
        Particle& particle = particles[activeCount + i];
        const glm::vec3 direction = glm::normalize(randomUnitVector());
        // Equal bounds make the speed exactly 1.5, yet the call still uses up four rand() values;
        // dropping it would shift every later draw.
        particle.velocity = direction * randomInRange(burstSpeed, burstSpeed);
        const float pick = randomInRange(0.0f, 1.0f);
        const float value = randomInRange(0.0f, 1.0f);
        if (pick < 0.3f) {
            particle.color = {value, 0.0f, 0.0f, 0.8f};
        } else if (pick < 0.6f) {
            particle.color = {0.0f, 0.0f, value, 0.8f};
        } else {
            particle.color = {value, value, value, 0.8f};
        }
        particle.life = randomInRange(shortestLife, longestLife);
        particle.position = position;
        particle.size = particleSize;
    }
    activeCount += n;
    return n;
}

std::size_t ParticlePool::emitRisingBurst(std::size_t count, const glm::vec3& position)
{
    const std::size_t n = std::min(count, capacity - activeCount);
    for (std::size_t i = 0; i < n; ++i) {
        Particle& particle = particles[activeCount + i];
        // The random y is at least -1, so the lift keeps every direction pointing upwards.
        const glm::vec3 direction = glm::normalize(randomUnitVector() + glm::vec3(0.0f, 1.5f, 0.0f));
        particle.velocity = direction * randomInRange(burstSpeed, burstSpeed);
        const float shade = randomInRange(0.0f, 1.0f);
        particle.color = {shade, shade, 0.0f, 1.0f};
        particle.life = randomInRange(shortestLife, longestLife);
        particle.position = position;
        particle.size = particleSize;
    }
    activeCount += n;
    return n;
}

void ParticlePool::simulate(float elapsedMilliseconds)
{
    const float seconds = elapsedMilliseconds * 0.001f;
    std::size_t remaining = activeCount;
    // Counted up again from zero as survivors are found, so it equals j at each step. If A of A,
    // B, C dies, C takes slot 0 and the result is C, B: order is not kept.
    activeCount = 0;
    std::size_t j = 0;
    while (j < remaining) {
        Particle& particle = particles[j];
        updateFunction(seconds, particle);
        if (particle.life <= 0.0f) {
            // The last unvisited particle moves into slot j and is examined next, so nothing is moved twice.
            std::swap(particles[j], particles[remaining - 1]);
            --remaining;
            continue;
        }
        instances[activeCount] = {glm::vec4(particle.position, particle.size), particle.color};
        ++activeCount;
        ++j;
    }
}
