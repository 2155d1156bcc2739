// The particle effect on the real driver: instanced billboards on screen, nothing drawn when empty, and the
// two GLSL compilers (framework and bake) living side by side in one process.
#include "FrameworkFixture.h"
#include "Lightmapping.h"
#include "ParticleSystem.h"
#include "SceneHelpers.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

using test_support::FrameworkTest;

constexpr uint32_t screenSize = 256;

class ParticleEffect : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        startContext(true, screenSize, screenSize);
        pool = createSceneDescriptorPool(context->device);
    }

    void TearDown() override
    {
        if (context) {
            vkDeviceWaitIdle(context->device);
            vkDestroyDescriptorPool(context->device, pool, nullptr);
        }
        FrameworkTest::TearDown();
    }

    // One frame that draws the particles; returns the texels at the given pixels as (red, green, blue).
    std::vector<glm::ivec3> drawFrame(ParticleSystem& particles, const std::vector<glm::uvec2>& pixels)
    {
        crvWaitForNextSwapchainImage();
        crvStartRecordingCommands();
        particles.draw(view, projection);
        crvEndRecordingCommands();
        std::vector<glm::ivec3> colours;
        const bool bgr = context->surfaceFormat.format == VK_FORMAT_B8G8R8A8_UNORM ||
                         context->surfaceFormat.format == VK_FORMAT_B8G8R8A8_SRGB;
        for (const glm::uvec2& pixel : pixels) {
            const std::array<uint8_t, 4> texel = context->readSwapchainTexel(pixel.x, pixel.y);
            colours.push_back(bgr ? glm::ivec3(texel[2], texel[1], texel[0])
                                  : glm::ivec3(texel[0], texel[1], texel[2]));
        }
        crvPresentCurrentSwapchainImage();
        return colours;
    }

    VkDescriptorPool pool = VK_NULL_HANDLE;
    // Camera one unit in front of the origin, looking down -z; a 60 degree view spans 1.15 units there.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 10.0f);
};

bool isYellow(const glm::ivec3& colour)
{
    return colour.r > 200 && colour.g > 200 && colour.b < 40;
}

}  // namespace

TEST_F(ParticleEffect, EveryLiveParticleIsDrawnAndNothingOnceAllDie)
{
    ParticleSystem particles(1000);
    particles.createResources(context->device, pool);
    ASSERT_NE(particles.pipeline, VK_NULL_HANDLE);
    ASSERT_EQ(particles.particles.size(), 1000u);

    // Five particles in a row across the screen, held still (a zero frame time moves nothing).
    ASSERT_EQ(particles.emitBurst(5, glm::vec3(0.0f)), 5u);
    std::vector<glm::uvec2> pixels;
    const float pixelsPerUnit = float(screenSize) / 2.0f / std::tan(glm::radians(30.0f));
    for (int i = 0; i < 5; ++i) {
        const float x = 0.2f * float(i - 2);
        particles.particles[size_t(i)].position = glm::vec3(x, 0.0f, 0.0f);
        particles.particles[size_t(i)].color = glm::vec4(1.0f, 1.0f, 0.0f, 1.0f);
        pixels.push_back({uint32_t(float(screenSize) / 2.0f + x * pixelsPerUnit), screenSize / 2});
    }
    const glm::uvec2 between{screenSize / 2 + uint32_t(0.1f * pixelsPerUnit), screenSize / 2};
    pixels.push_back(between);
    particles.update(0.0f);
    ASSERT_EQ(particles.activeCount, 5u);

    const std::vector<glm::ivec3> drawn = drawFrame(particles, pixels);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(isYellow(drawn[size_t(i)]))
            << "particle " << i << ": " << drawn[size_t(i)].r << " " << drawn[size_t(i)].g << " " << drawn[size_t(i)].b;
    }
    EXPECT_EQ(drawn[5], glm::ivec3(0)) << "the dots are round and small; the gap between them stays clear";

    // Two seconds outlive every particle: the instance buffer still holds them, but nothing may be drawn.
    particles.update(2000.0f);
    ASSERT_EQ(particles.activeCount, 0u);
    for (const glm::ivec3& colour : drawFrame(particles, pixels)) {
        EXPECT_EQ(colour, glm::ivec3(0));
    }

    vkDeviceWaitIdle(context->device);
    takeOutput();
    particles.destroyResources(context->device);
    EXPECT_EQ(particles.descriptorSetLayout, VK_NULL_HANDLE);
    const std::string output = takeOutput();
    EXPECT_NE(output.find("LOG:     Destroy descriptor set layout particle (in Particle/ParticleSystem.cpp at line #"),
              std::string::npos)
        << output;
}

TEST_F(ParticleEffect, BakeCompilerAndFrameworkPipelinesShareTheProcess)
{
    // shaderc brings glslang's process state up and down around each compile; the framework's own share,
    // taken in its initialisation, must survive that and so must the framework's pipelines.
    ASSERT_FALSE(compileShaderFile("assets/shaders_vk/lightmap_baking.vert", BakeShaderStage::Vertex).empty());
    ParticleSystem particles(8);
    particles.createResources(context->device, pool);
    EXPECT_NE(particles.pipeline, VK_NULL_HANDLE);
    ASSERT_FALSE(compileShaderFile("assets/shaders_vk/lightmap_baking.frag", BakeShaderStage::Fragment).empty());
    // The framework compiles again after shaderc has come and gone.
    ParticleSystem second(8);
    second.createResources(context->device, pool);
    EXPECT_NE(second.pipeline, VK_NULL_HANDLE);
    second.emitRisingBurst(8, glm::vec3(0.0f));
    second.update(0.0f);
    drawFrame(second, {});
    vkDeviceWaitIdle(context->device);
    second.destroyResources(context->device);
    particles.destroyResources(context->device);

    // After the framework has let go of glslang, shaderc alone still brings it up.
    vkDestroyDescriptorPool(context->device, pool, nullptr);
    context.reset();
    EXPECT_FALSE(compileShaderFile("assets/shaders_vk/particles.vert", BakeShaderStage::Vertex).empty());
}
