// Particle simulation without a GPU: capacity, emitters, random draw order, death and compaction.
#include "ParticlePool.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

namespace {

// Also the sample size of the colour and direction tests, which fill a whole pool to get stable
// counts.
constexpr std::size_t gameCapacity = 1000;
const glm::vec3 playerPosition{5.0f, 2.0f, -3.0f};

// Constructing a pool leaves its particle list empty, so the slots are allocated here before a
// test emits into them or indexes them.
ParticlePool makePool(std::size_t capacity = gameCapacity)
{
    ParticlePool pool(capacity);
    pool.allocateSlots();
    return pool;
}

// The game's random number R(a, b), written out independently of the library: four bytes of 0..254.
struct ReferenceRandom {
    // The largest sum is 254 * (1 + 256 + 65536 + 16777216) = 4278124286, which makes u about
    // 0.996, so b is not reached when a < b. With a == b the result is a, yet four std::rand()
    // calls are still used up.
    float next(float a, float b)
    {
        uint64_t bits = 0;
        uint64_t weight = 1;
        for (int i = 0; i < 4; ++i) {
            // The first call fills the lowest byte and the fourth the highest, so the order of the
            // calls decides the value.
            bits += weight * static_cast<uint64_t>(std::rand() % 255);
            weight *= 256;
        }
        const float u = static_cast<float>(bits) / 4294967296.0f;
        return a + (b - a) * u;
    }
    // Two draws, the angle around z first and the polar angle second. Taking acos of a uniform
    // cosine spreads directions evenly over the sphere; a uniform polar angle would crowd them at
    // the poles.
    glm::vec3 direction()
    {
        const float theta = next(0.0f, 6.2831855f);
        const float phi = std::acos(next(-1.0f, 1.0f));
        return {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
    }
};

void expectVec3Eq(const glm::vec3& expected, const glm::vec3& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

}  // namespace

TEST(ParticlePool, FreshSlotsHaveUnitSizeAndZeroedInstances)
{
    ParticlePool pool(4);
    EXPECT_TRUE(pool.particles.empty());
    pool.allocateSlots();
    ASSERT_EQ(pool.particles.size(), 4u);
    ASSERT_EQ(pool.instances.size(), 4u);
    for (const Particle& particle : pool.particles) {
        EXPECT_EQ(particle.size, 1.0f);
        EXPECT_EQ(particle.life, 0.0f);
        EXPECT_EQ(particle.color, glm::vec4(0.0f));
    }
    for (const ParticleInstance& instance : pool.instances) {
        EXPECT_EQ(instance.positionAndSize, glm::vec4(0.0f));
        EXPECT_EQ(instance.color, glm::vec4(0.0f));
    }
}

TEST(ParticlePool, EmittersStopAtCapacity)
{
    struct Case {
        std::size_t live;
        std::size_t requested;
        std::size_t added;
    };
    // With 998 live and 5 requested only two of the 1000 slots are free, so 2 are added. A full
    // pool and a request for zero both add nothing.
    const Case cases[] = {{0, 5, 5}, {998, 5, 2}, {999, 1, 1}, {1000, 5, 0}, {10, 0, 0}};
    using Emitter = std::size_t (ParticlePool::*)(std::size_t, const glm::vec3&);
    for (Emitter emit : {&ParticlePool::emitBurst, &ParticlePool::emitRisingBurst}) {
        for (const Case& c : cases) {
            ParticlePool pool = makePool();
            // The first emission only brings the pool to the wanted live count; the second one is
            // the case under test.
            ASSERT_EQ((pool.*emit)(c.live, playerPosition), c.live);
            EXPECT_EQ((pool.*emit)(c.requested, playerPosition), c.added) << "live " << c.live;
            EXPECT_EQ(pool.activeCount, c.live + c.added) << "live " << c.live;
        }
    }
}

TEST(ParticlePool, BurstParticlesFlyOutInOneOfThreeColours)
{
    ParticlePool pool = makePool();
    pool.emitBurst(gameCapacity, playerPosition);
    int reds = 0, blues = 0, greys = 0;
    for (const Particle& particle : pool.particles) {
        EXPECT_NEAR(glm::length(particle.velocity), 1.5f, 1e-5f);
        EXPECT_EQ(particle.position, playerPosition);
        EXPECT_EQ(particle.size, 0.05f);
        EXPECT_GE(particle.life, 0.5f);
        EXPECT_LT(particle.life, 1.2f);
        EXPECT_EQ(particle.color.a, 0.8f);
        const glm::vec3 rgb(particle.color);
        // A channel value of exactly zero would make any of the three colours black, and that
        // counts as red here.
        if (rgb.g == 0.0f && rgb.b == 0.0f) {
            ++reds;
        } else if (rgb.r == 0.0f && rgb.g == 0.0f) {
            ++blues;
        } else {
            EXPECT_TRUE(rgb.r == rgb.g && rgb.g == rgb.b) << rgb.r << " " << rgb.g << " " << rgb.b;
            ++greys;
        }
    }
    // Thresholds 0.3 and 0.6 split a thousand draws roughly 300 / 300 / 400.
    EXPECT_GT(reds, 200);
    // The random sequence is not seeded here, so the limits are wide: about 300 are expected with
    // a standard deviation near 14.
    EXPECT_GT(blues, 200);
    EXPECT_GT(greys, 300);
}

TEST(ParticlePool, RisingBurstAlwaysClimbsInYellow)
{
    ParticlePool pool = makePool();
    pool.emitRisingBurst(gameCapacity, playerPosition);
    float lowestClimb = 1.0f;
    for (const Particle& particle : pool.particles) {
        // Even a direction pointing straight down keeps 1.5 - 1 = 0.5 of upward motion after the
        // lift.
        EXPECT_GT(particle.velocity.y, 0.0f);
        lowestClimb = std::min(lowestClimb, particle.velocity.y / glm::length(particle.velocity));
        EXPECT_NEAR(glm::length(particle.velocity), 1.5f, 1e-5f);
        EXPECT_EQ(particle.color.r, particle.color.g);
        EXPECT_EQ(particle.color.b, 0.0f);
        EXPECT_EQ(particle.color.a, 1.0f);
        EXPECT_EQ(particle.size, 0.05f);
    }
    // The lift of 1.5 against a unit vector keeps every direction at least about 20 degrees above level.
    EXPECT_GT(lowestClimb, 0.3f);
}

// Replays the same seed through the reference generator, making the draws in the order the emitter
// must make them. An added, dropped or swapped draw shifts the values that follow.
TEST(ParticlePool, RandomDrawsFollowTheGameOrder)
{
    constexpr unsigned seed = 12345;
    constexpr std::size_t emitted = 3;

    std::srand(seed);
    ParticlePool burst = makePool();
    burst.emitBurst(emitted, playerPosition);
    // The next number after the emission marks how far the sequence has advanced; the replay must
    // arrive at the same one.
    const int nextAfterBurst = std::rand();

    std::srand(seed);
    ReferenceRandom reference;
    for (std::size_t i = 0; i < emitted; ++i) {
        const glm::vec3 direction = glm::normalize(reference.direction());
        // The range is a single value, but the draw must stay: without it pick, value and life
        // would each read the wrong bytes.
        const float speed = reference.next(1.5f, 1.5f);
        const float pick = reference.next(0.0f, 1.0f);
        const float value = reference.next(0.0f, 1.0f);
        const float life = reference.next(0.5f, 1.2f);
        const Particle& particle = burst.particles[i];
        expectVec3Eq(direction * speed, particle.velocity);
        // One value serves whichever colour is picked: a pick of 0.45 with value 0.7 gives (0, 0,
        // 0.7).
        const glm::vec3 colour = pick < 0.3f   ? glm::vec3(value, 0, 0)
                                 : pick < 0.6f ? glm::vec3(0, 0, value)
                                               : glm::vec3(value);
        expectVec3Eq(colour, glm::vec3(particle.color));
        EXPECT_FLOAT_EQ(life, particle.life);
    }
    // Six draws of four calls per particle, no more and no fewer.
    EXPECT_EQ(std::rand(), nextAfterBurst);

    std::srand(seed);
    ParticlePool rising = makePool();
    rising.emitRisingBurst(emitted, playerPosition);
    const int nextAfterRising = std::rand();

    // The reference keeps no state of its own, so reseeding is enough to reuse it.
    std::srand(seed);
    for (std::size_t i = 0; i < emitted; ++i) {
        // The lift is added before normalising, so it bends the direction without changing the
        // speed.
        const glm::vec3 direction = glm::normalize(reference.direction() + glm::vec3(0.0f, 1.5f, 0.0f));
        const float speed = reference.next(1.5f, 1.5f);
        const float shade = reference.next(0.0f, 1.0f);
        const float life = reference.next(0.5f, 1.2f);
        const Particle& particle = rising.particles[i];
        expectVec3Eq(direction * speed, particle.velocity);
        expectVec3Eq(glm::vec3(shade, shade, 0.0f), glm::vec3(particle.color));
        EXPECT_FLOAT_EQ(life, particle.life);
    }
    // A rising particle takes five draws, one fewer than a burst particle because a single shade
    // sets its colour: 20 calls each, 60 for the three.
    EXPECT_EQ(std::rand(), nextAfterRising);
}

TEST(ParticlePool, RandomRangeStaysBelowItsUpperEnd)
{
    std::srand(7);
    for (int i = 0; i < 10000; ++i) {
        const float u = randomInRange(0.0f, 1.0f);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

// A pool whose particles carry their identity in velocity.x and count their updates in position.x.
class ParticleUpdate : public ::testing::Test {
protected:
    static constexpr float frameMilliseconds = 20.0f;

    // Fills the slots directly instead of emitting, so lives are exact. At most eight lives fit
    // the pool made here.
    void fill(const std::vector<float>& lives)
    {
        pool = makePool(8);
        // Replaces the standard motion, so position.x counts calls and velocity.x stays free to
        // hold the identity.
        pool.updateFunction = [](float seconds, Particle& particle) {
            particle.position.x += 1.0f;
            particle.life -= seconds;
        };
        for (std::size_t i = 0; i < lives.size(); ++i) {
            Particle& particle = pool.particles[i];
            particle = Particle{};
            particle.velocity.x = static_cast<float>(i);
            particle.life = lives[i];
            // The colour follows the index too, so an instance written from the wrong particle
            // shows up.
            particle.color = glm::vec4(static_cast<float>(i));
        }
        // No emitter ran, so the live count has to be set by hand.
        pool.activeCount = lives.size();
    }

    // Only a placeholder; fill() replaces it before a test simulates.
    ParticlePool pool{0};
    const float frameSeconds = frameMilliseconds * 0.001f;
};

TEST_F(ParticleUpdate, SurvivorsStayPackedAndEachMovesOnce)
{
    // Dead particles at the front, the back and in a run, so that swapped-in particles die too.
    fill({frameSeconds, 1.0f, 0.001f, 0.002f, 2.0f, 3.0f, frameSeconds * 0.5f});
    // With a step of 0.02 s, indices 0, 2, 3 and 6 run out of life, while 1, 4 and 5 survive.
    const std::size_t total = 7;
    pool.simulate(frameMilliseconds);

    ASSERT_EQ(pool.activeCount, 3u);
    std::set<float> survivors;
    for (std::size_t i = 0; i < pool.activeCount; ++i) {
        const Particle& particle = pool.particles[i];
        survivors.insert(particle.velocity.x);
        EXPECT_GT(particle.life, 0.0f);
        EXPECT_EQ(particle.position.x, 1.0f) << "particle " << particle.velocity.x;
        EXPECT_EQ(pool.instances[i].positionAndSize, glm::vec4(particle.position, particle.size));
        EXPECT_EQ(pool.instances[i].color, particle.color);
    }
    // A set is compared because the order of the survivors after compaction is not part of the
    // contract.
    EXPECT_EQ(survivors, (std::set<float>{1.0f, 4.0f, 5.0f}));
    // Dead particles remain in the slots behind the live ones. A count of 1 shows that swapping
    // neither skipped a particle nor updated it twice.
    for (std::size_t i = pool.activeCount; i < total; ++i) {
        EXPECT_LE(pool.particles[i].life, 0.0f);
        EXPECT_EQ(pool.particles[i].position.x, 1.0f) << "dead particle " << pool.particles[i].velocity.x;
    }
}

TEST_F(ParticleUpdate, LifeReachingExactlyZeroIsDeath)
{
    // The life equals the frame time exactly, so the subtraction gives 0.0 with no rounding left
    // over.
    fill({frameSeconds});
    pool.simulate(frameMilliseconds);
    EXPECT_EQ(pool.activeCount, 0u);
    EXPECT_EQ(pool.particles[0].life, 0.0f);
}

TEST_F(ParticleUpdate, AllDyingLeavesNothingLive)
{
    fill({0.001f, 0.002f, 0.003f});
    pool.simulate(frameMilliseconds);
    EXPECT_EQ(pool.activeCount, 0u);
    pool.simulate(frameMilliseconds);  // an empty pool stays empty and calls nothing
    EXPECT_EQ(pool.particles[0].position.x, 1.0f);
}

TEST(ParticleMotion, StandardMotionMovesAlongVelocityInSeconds)
{
    ParticlePool pool = makePool(2);
    pool.emitBurst(1, playerPosition);
    // A copy, because simulate() changes the slot in place. A burst life is at least 0.5 s, so the
    // 0.1 s step cannot kill the particle.
    const Particle before = pool.particles[0];
    pool.simulate(100.0f);
    ASSERT_EQ(pool.activeCount, 1u);
    expectVec3Eq(before.position + 0.1f * before.velocity, pool.particles[0].position);
    EXPECT_FLOAT_EQ(before.life - 0.1f, pool.particles[0].life);
}

TEST(ParticleMotion, EmptyUpdateFunctionThrows)
{
    ParticlePool pool = makePool(2);
    // One live particle is needed, since an empty pool would never call the function.
    pool.emitBurst(1, playerPosition);
    // Assigning nullptr empties the std::function, and calling an empty one throws
    // std::bad_function_call.
    pool.updateFunction = nullptr;
    EXPECT_THROW(pool.simulate(16.0f), std::bad_function_call);
}
