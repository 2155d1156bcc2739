// The lightmap bake on the real driver: coverage of the room's atlas, where the light falls, clearing.
#include "FrameworkFixture.h"
#include "GeometryData.h"
#include "Lightmapping.h"
#include "OneTimeSubmit.h"
#include "SceneHelpers.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using test_support::FrameworkTest;

constexpr uint32_t gameLightmapSize = 2000;

// The room's uniform block as the scene writes it before the bake (only the fields the bake reads matter).
struct RoomUniforms {
    glm::vec4 color{1.0f};
    glm::mat4 modelMatrix{1.0f};
    glm::mat4 normalMatrix{1.0f};
    glm::mat4 viewProjectionMatrix{0.0f};
    glm::vec4 cameraPosition{0.0f};
    glm::vec4 material{0.4f, 0.3f, 0.01f, 4.0f};
    uint32_t flags[4]{};
};
static_assert(sizeof(RoomUniforms) == 256);
static_assert(offsetof(RoomUniforms, modelMatrix) == 16 && offsetof(RoomUniforms, normalMatrix) == 80);

struct Rgba {
    uint8_t r, g, b, a;
};

// A baked image read back to the CPU, rows top to bottom.
struct Readback {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> texels;

    const Rgba& at(uint32_t x, uint32_t y) const { return texels[size_t(y) * width + x]; }
    // The texel holding lightmap coordinate (u, v): the bake lays v upwards, so it sits in row 1 - v.
    const Rgba& atUv(float u, float v) const
    {
        return at(std::min(uint32_t(u * float(width)), width - 1),
                  std::min(uint32_t((1.0f - v) * float(height)), height - 1));
    }
    void writePpm(const std::string& path) const
    {
        std::ofstream file(path, std::ios::binary);
        file << "P6\n" << width << " " << height << "\n255\n";
        for (const Rgba& texel : texels) file.put(char(texel.r)).put(char(texel.g)).put(char(texel.b));
    }
};

// The scene objects the bake reads (layout, pool, uniform and light buffers, the room's set) and the bake's own.
class LightmapBake : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        startContext(true);
        device = context->device;
        setLayout = createSceneDescriptorSetLayout(device);
        pool = createSceneDescriptorPool(device);

        RoomUniforms room;
        room.modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 5.0f, 0.0f));
        room.normalMatrix = glm::inverseTranspose(room.modelMatrix);
        const glm::vec4 directional[2] = {{0.3f, 0.3f, 0.3f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f}};
        const glm::vec4 point[3] = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 5.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
        const glm::vec4 selector{1.0f, 0.0f, 0.0f, 0.0f};
        const VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        buffers = {crvCreateHostCoherentBufferAndUploadData(&room, sizeof(room), usage),
                   crvCreateHostCoherentBufferAndUploadData(directional, sizeof(directional), usage),
                   crvCreateHostCoherentBufferAndUploadData(point, sizeof(point), usage),
                   crvCreateHostCoherentBufferAndUploadData(&selector, sizeof(selector), usage)};

        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = context->queueFamilyIndex;
        vkCreateCommandPool(device, &poolInfo, nullptr, &commandPool);
        sampler = createLightmapSampler(device);
        renderPass = createLightmapRenderPass(device, VK_FORMAT_R8G8B8A8_UNORM);

        // The room's set as the scene writes it before the bake: the bake shaders read only the uniform
        // bindings, but every binding holds a valid descriptor.
        textureSampler = createTextureSampler(device);
        neutralLightMap = createTextureFromDdsFile(device, context->queue, commandPool,
                                                   "assets/textures/neutral_light_map.dds", false, nullptr);
        roomSet = allocateDescriptorSet(device, pool, setLayout);
        writeObjectDescriptorSet(device, roomSet, buffers[0], buffers[1], buffers[2], buffers[3], neutralLightMap.view,
                                 textureSampler, neutralLightMap.view, sampler, neutralLightMap.view);
    }

    void TearDown() override
    {
        vkDeviceWaitIdle(device);
        for (const GpuGeometry& mesh : meshes) destroyGpuGeometry(mesh);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyPipeline(device, pipeline.pipeline, nullptr);
        vkDestroyPipelineLayout(device, pipeline.layout, nullptr);
        vkDestroyImageView(device, target.view, nullptr);
        vkDestroyImage(device, target.image, nullptr);
        vkFreeMemory(device, target.memory, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
        vkDestroySampler(device, sampler, nullptr);
        vkDestroySampler(device, textureSampler, nullptr);
        vkDestroyImageView(device, neutralLightMap.view, nullptr);
        crvDestroyImageAndItsBackingMemory(neutralLightMap.image);
        vkDestroyCommandPool(device, commandPool, nullptr);
        for (VkBuffer buffer : buffers) crvDestroyHostCoherentBufferAndItsBackingMemory(buffer);
        vkDestroyDescriptorPool(device, pool, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        FrameworkTest::TearDown();
    }

    // Target (readable), framebuffer and pipeline of one size, as the scene makes them.
    void prepareTarget(uint32_t size)
    {
        this->size = size;
        target = createLightmapTarget(context->physicalDevice, device, size, size, VK_FORMAT_R8G8B8A8_UNORM,
                                      VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
        framebuffer = createLightmapFramebuffer(renderPass, target, device, size, size);
        pipeline = createLightmapBakingPipeline(setLayout, renderPass, device, size, size);
    }

    GpuGeometry upload(const GeometryData& geometry)
    {
        meshes.push_back(createAndUploadIntoGpuMemory(geometry));
        return meshes.back();
    }

    void bake(const GpuGeometry& mesh)
    {
        bakeLightmap(renderPass, pipeline.pipeline, pipeline.layout, device, commandPool, roomSet, mesh, 1, framebuffer,
                     context->queue, size, size);
    }

    // Copies the whole target out; it is left in SHADER_READ_ONLY_OPTIMAL as the bake left it.
    Readback readBack()
    {
        const VkDeviceSize bytes = VkDeviceSize(size) * size * 4;
        VkBufferCreateInfo bufferInfo{};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = bytes;
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        VkBuffer buffer = VK_NULL_HANDLE;
        vkCreateBuffer(device, &bufferInfo, nullptr, &buffer);
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        VkDeviceMemory memory = crvAllocateDeviceMemory(
            bytes, requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkBindBufferMemory(device, buffer, memory, 0);

        test_support::submitAndWait(device, context->queue, commandPool, [&](VkCommandBuffer commands) {
            VkImageMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            // The bake's submission was waited for, its writes made available by the render pass's end; the image
            // is only read in its shader-read layout.
            barrier.srcAccessMask = 0;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = target.image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {size, size, 1};
            vkCmdCopyImageToBuffer(commands, target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        });

        Readback result{size, size, std::vector<Rgba>(size_t(size) * size)};
        void* mapped = nullptr;
        vkMapMemory(device, memory, 0, bytes, 0, &mapped);
        std::memcpy(result.texels.data(), mapped, bytes);
        vkUnmapMemory(device, memory);
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, memory, nullptr);
        return result;
    }

    VkDevice device = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::vector<VkBuffer> buffers;
    VkDescriptorSet roomSet = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkSampler textureSampler = VK_NULL_HANDLE;
    Texture neutralLightMap;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    uint32_t size = 0;
    LightmapTarget target;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    LightmapBakingPipeline pipeline;
    std::vector<GpuGeometry> meshes;
};

int brightness(const Rgba& texel)
{
    return texel.r + texel.g + texel.b;
}

}  // namespace

TEST_F(LightmapBake, RoomAtlasIsCoveredAndBrightestUnderTheLamp)
{
    prepareTarget(gameLightmapSize);
    bake(upload(createInwardBoxGeometry(50.0f, 10.0f, 50.0f)));
    const Readback lightmap = readBack();
    if (const char* path = std::getenv("TALDOR_LIGHTMAP_PPM")) lightmap.writePpm(path);

    // The six cells tile the whole image, so every texel is lit at least by the ambient term; a culled
    // or misplaced triangle would leave the cleared black.
    size_t unlit = 0;
    for (const Rgba& texel : lightmap.texels) {
        unlit += brightness(texel) < 3 * 15 || texel.a != 255;
    }
    EXPECT_EQ(unlit, 0u);

    // Floor: face 5 (lower y side, normal up inside the room), cell u 1/3..2/3, v 0.5..1; the lamp hangs 5 above it.
    const Rgba floorCentre = lightmap.atUv(0.5f, 0.75f);
    const float cornerInset = 0.005f;
    const Rgba floorCorners[] = {lightmap.atUv(1.0f / 3 + cornerInset, 0.5f + cornerInset),
                                 lightmap.atUv(2.0f / 3 - cornerInset, 0.5f + cornerInset),
                                 lightmap.atUv(1.0f / 3 + cornerInset, 1.0f - cornerInset),
                                 lightmap.atUv(2.0f / 3 - cornerInset, 1.0f - cornerInset)};
    const Rgba floorEdgeMiddle = lightmap.atUv(0.5f, 0.5f + cornerInset);
    for (const Rgba& corner : floorCorners) {
        EXPECT_GT(brightness(floorCentre), brightness(corner) + 3 * 100);
        EXPECT_GT(brightness(floorEdgeMiddle), brightness(corner));
        // The corners are symmetric about the lamp.
        EXPECT_NEAR(brightness(corner), brightness(floorCorners[0]), 6);
    }
    EXPECT_LT(brightness(floorEdgeMiddle), brightness(floorCentre));
    // Ceiling (face 4, cell u 0..1/3, v 0..0.5) is as near the lamp but gets no sunlight from above.
    const Rgba ceilingCentre = lightmap.atUv(1.0f / 6, 0.25f);
    EXPECT_GT(brightness(floorCentre), brightness(ceilingCentre));
    // A wall's middle (face 0, the +z wall) lies 25 away from the lamp: far dimmer than the ceiling.
    const Rgba wallCentre = lightmap.atUv(0.5f, 0.25f);
    EXPECT_GT(brightness(ceilingCentre), brightness(wallCentre) + 3 * 100);
    // Lights are white, so the lightmap is grey.
    EXPECT_EQ(floorCentre.r, floorCentre.g);
    EXPECT_EQ(floorCentre.g, floorCentre.b);
}

TEST_F(LightmapBake, UncoveredTexelsStayOpaqueBlackAndRebakingClearsFirst)
{
    prepareTarget(128);
    bake(upload(createInwardBoxGeometry(50.0f, 10.0f, 50.0f)));
    ASSERT_GT(brightness(readBack().atUv(0.5f, 0.75f)), 0);

    // The pyramid's lightmap coordinates all sit at (1, 1): its triangles cover no texel, so the second bake
    // into the same target leaves nothing but the clear colour.
    bake(upload(createPyramidGeometry(2.0f, 2.0f)));
    const Readback cleared = readBack();
    size_t notCleared = 0;
    for (const Rgba& texel : cleared.texels) {
        notCleared += texel.r != 0 || texel.g != 0 || texel.b != 0 || texel.a != 255;
    }
    EXPECT_EQ(notCleared, 0u);
}
