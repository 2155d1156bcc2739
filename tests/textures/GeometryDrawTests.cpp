// Meshes on the GPU: upload checks, filler lists for missing attributes, and drawGeometry in a rendered frame.
#include "TextureTestFixture.h"

#include "Corvane.h"
#include "GeometryData.h"
#include "GpuGeometry.h"
#include "Noise.h"
#include "NoiseTexture.h"
#include "SceneHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Vertex layout ----

// Binding 2 carries either the colours (three floats per vertex) or the texture coordinates stored at that stride;
// location 2 reads the first two floats of either.
TEST(GeometryVertexLayout, FiveBindingsEachWithOneAttributeAtItsOwnLocation)
{
    const std::vector<VkVertexInputBindingDescription> bindings = geometryVertexBindings();
    const std::vector<VkVertexInputAttributeDescription> attributes = geometryVertexAttributes();
    const struct {
        uint32_t stride;
        VkFormat format;
    } expected[] = {
        {12, VK_FORMAT_R32G32B32_SFLOAT}, {12, VK_FORMAT_R32G32B32_SFLOAT}, {12, VK_FORMAT_R32G32_SFLOAT},
        {12, VK_FORMAT_R32G32B32_SFLOAT}, {8, VK_FORMAT_R32G32_SFLOAT},
    };
    ASSERT_EQ(bindings.size(), 5u);
    ASSERT_EQ(attributes.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(bindings[i].binding, i);
        EXPECT_EQ(bindings[i].stride, expected[i].stride) << "binding " << i;
        EXPECT_EQ(bindings[i].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
        EXPECT_EQ(attributes[i].location, i);
        EXPECT_EQ(attributes[i].binding, i);
        EXPECT_EQ(attributes[i].format, expected[i].format) << "location " << i;
        EXPECT_EQ(attributes[i].offset, 0u);
    }
}

// ---- Drawing ----

// The probe's vertex stage forwards one attribute, picked by the uniform block at binding 0, as the colour;
// sources 4 and 5 fetch texel (0, 0) of the images at bindings 4 and 6 instead, and source 6 copies the image at
// binding 4 texel for texel onto the screen (black outside it).
const char* const probeVertexShader = R"(#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUvOrColor;
layout(location = 3) in vec3 inTangent;
layout(location = 4) in vec2 inLightmapUv;
layout(set = 0, binding = 0) uniform Probe { uint source; } probe;
layout(location = 0) out vec3 outColor;
void main() {
    gl_Position = vec4(inPosition.xy, 0.5, 1.0);
    if (probe.source == 0u) outColor = vec3(inUvOrColor, 0.0);
    else if (probe.source == 1u) outColor = inNormal;
    else if (probe.source == 2u) outColor = inTangent;
    else outColor = vec3(inLightmapUv, 0.0);
}
)";

const char* const probeFragmentShader = R"(#version 450
layout(set = 0, binding = 0) uniform Probe { uint source; } probe;
layout(set = 0, binding = 4) uniform sampler2D diffuse;
layout(set = 0, binding = 6) uniform sampler2D normalMap;
layout(location = 0) in vec3 inColor;
layout(location = 0) out vec4 outColor;
void main() {
    if (probe.source == 4u) outColor = texelFetch(diffuse, ivec2(0, 0), 0);
    else if (probe.source == 5u) outColor = texelFetch(normalMap, ivec2(0, 0), 0);
    else if (probe.source == 6u) {
        const ivec2 texel = ivec2(gl_FragCoord.xy);
        const bool inside = all(lessThan(texel, textureSize(diffuse, 0)));
        outColor = inside ? texelFetch(diffuse, texel, 0) : vec4(0.0, 0.0, 0.0, 1.0);
    }
    else outColor = vec4(inColor, 1.0);
}
)";

enum ProbeSource : uint32_t {
    uvOrColor = 0,
    normal = 1,
    tangent = 2,
    lightmapUv = 3,
    diffuseTexel = 4,
    normalTexel = 5,
    diffuseImage = 6
};

using Rgb = std::array<int, 3>;

// A triangle around the centre of the screen, away from the corners.
GeometryData centreTriangle()
{
    GeometryData mesh;
    mesh.positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}};
    mesh.indices = {0, 1, 2};
    return mesh;
}

GeometryData texturedTriangle()
{
    GeometryData mesh = centreTriangle();
    mesh.normals.assign(3, {0.0f, 0.0f, 1.0f});
    mesh.tangents.assign(3, {0.0f, 1.0f, 0.0f});
    mesh.uvs.assign(3, {1.0f, 0.0f});
    mesh.lightmapUvs.assign(3, {0.0f, 1.0f});
    return mesh;
}

GeometryData colouredTriangle()
{
    GeometryData mesh = texturedTriangle();
    mesh.colors.assign(3, {1.0f, 1.0f, 1.0f});
    return mesh;
}

// Unit box with outward normals and no tangents, squeezed to fit the centre; lightmap coordinates come one per
// vertex here, texture coordinates too.
GeometryData smallBox()
{
    GeometryData mesh = createBoxGeometry(1.0f, 1.0f, 1.0f);
    for (glm::vec3& position : mesh.positions) {
        position *= 0.5f;
    }
    return mesh;
}

// Two triangles covering the whole screen.
GeometryData fullScreenQuad()
{
    GeometryData mesh;
    mesh.positions = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    mesh.indices = {0, 1, 2, 2, 3, 0};
    return mesh;
}

int encodeForSwapchain(uint8_t unorm, VkFormat format)
{
    const float linear = unorm / 255.0f;
    const bool srgb = format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB;
    if (!srgb) {
        return unorm;
    }
    const float encoded = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<int>(std::lround(encoded * 255.0f));
}

class GeometryDraw : public TextureGpuTest {
protected:
    void SetUp() override
    {
        TextureGpuTest::SetUp();
        VkDevice device = context().device;
        CrvGraphicsPipelineConfig config;
        config.vertexShader = probeVertexShader;
        config.fragmentShader = probeFragmentShader;
        config.vertexBindingDescriptions = geometryVertexBindings();
        config.vertexAttributeDescriptions = geometryVertexAttributes();
        config.descriptorSetLayoutBindings = sceneDescriptorSetLayoutBindings();
        pipeline_ = crvCreateGraphicsPipeline(config, true);

        layout_ = createSceneDescriptorSetLayout(device);
        pool_ = createSceneDescriptorPool(device);
        sampler_ = createTextureSampler(device);
        set_ = allocateDescriptorSet(device, pool_, layout_);
        probe_ = crvCreateHostCoherentBufferWithBackingMemory(256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        for (VkBuffer& buffer : sceneBuffers_) {
            buffer = crvCreateHostCoherentBufferWithBackingMemory(64, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        }
        noise_ = createNoiseTexture(context().physicalDevice, device, context().queue, commandPool(), 4, 4,
                                    VK_FORMAT_R8G8B8A8_UNORM);
        writeObjectDescriptorSet(device, set_, probe_, sceneBuffers_[0], sceneBuffers_[1], sceneBuffers_[2],
                                 noise_.view, sampler_, noise_.view, sampler_, noise_.view);
    }

    void TearDown() override
    {
        VkDevice device = context().device;
        vkDeviceWaitIdle(device);
        vkDestroyImageView(device, noise_.view, nullptr);
        vkDestroyImage(device, noise_.image, nullptr);
        vkFreeMemory(device, noise_.memory, nullptr);
        crvDestroyHostCoherentBufferAndItsBackingMemory(probe_);
        for (VkBuffer buffer : sceneBuffers_) {
            crvDestroyHostCoherentBufferAndItsBackingMemory(buffer);
        }
        vkDestroySampler(device, sampler_, nullptr);
        vkDestroyDescriptorPool(device, pool_, nullptr);
        vkDestroyDescriptorSetLayout(device, layout_, nullptr);
        crvDestroyGraphicsPipeline(pipeline_);
        TextureGpuTest::TearDown();
    }

    // Records one frame with the mesh drawn through drawGeometry, to be read before it is presented.
    void recordDraw(const GpuGeometry& geometry, ProbeSource source)
    {
        crvWaitForNextSwapchainImage();
        const uint32_t sourceValue = source;
        crvCopyDataIntoHostCoherentBuffer(probe_, &sourceValue, sizeof(sourceValue));
        crvStartRecordingCommands();
        drawGeometry(pipeline_, geometry, set_, 1);
        crvEndRecordingCommands();
    }

    void presentAndWait()
    {
        crvPresentCurrentSwapchainImage();
        vkQueueWaitIdle(context().queue);
    }

    // Renders one frame with the mesh drawn through drawGeometry; returns the centre and a corner texel as RGB.
    std::array<Rgb, 2> drawAndRead(const GpuGeometry& geometry, ProbeSource source)
    {
        recordDraw(geometry, source);
        const VkExtent2D extent = context().extent;
        const std::array<Rgb, 2> texels{toRgb(context().readSwapchainTexel(extent.width / 2, extent.height / 2)),
                                        toRgb(context().readSwapchainTexel(1, 1))};
        presentAndWait();
        return texels;
    }

    // Renders one frame and returns the whole swapchain image as RGB rows, top row first.
    std::vector<Rgb> drawAndReadImage(const GpuGeometry& geometry, ProbeSource source)
    {
        recordDraw(geometry, source);
        const VkExtent2D extent = context().extent;
        const VkImage image = context().swapchainImages.at(crvGetCurrentSwapchainImageIndex());
        const std::vector<uint8_t> bytes = readImageLevel(
            gpu(), image, 0, extent, VkDeviceSize(extent.width) * extent.height * 4, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        presentAndWait();
        std::vector<Rgb> pixels;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
            pixels.push_back(toRgb({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]}));
        }
        return pixels;
    }

    Rgb toRgb(const std::array<uint8_t, 4>& texel) const
    {
        const VkFormat format = context().surfaceFormat.format;
        const bool bgra = format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM ||
                          format == VK_FORMAT_B8G8R8A8_SNORM;
        return bgra ? Rgb{texel[2], texel[1], texel[0]} : Rgb{texel[0], texel[1], texel[2]};
    }

    Rgb expectedNoiseTexel() const
    {
        std::array<uint8_t, 4 * 4 * 4> pixels{};
        fillNoisePixels(4, 4, pixels.data());
        const VkFormat format = context().surfaceFormat.format;
        return {encodeForSwapchain(pixels[0], format), encodeForSwapchain(pixels[1], format),
                encodeForSwapchain(pixels[2], format)};
    }

    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
    VkBuffer probe_ = VK_NULL_HANDLE;
    std::array<VkBuffer, 3> sceneBuffers_{};
    NoiseTexture noise_;
};

void expectNear(const Rgb& actual, const Rgb& expected, int tolerance, const std::string& what)
{
    for (size_t channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(actual[channel], expected[channel], tolerance)
            << what << ", channel " << channel << ": got (" << actual[0] << ", " << actual[1] << ", " << actual[2]
            << ")";
    }
}

// Each row names the mesh, the attribute the probe shows, and the colour that attribute must give: given lists
// arrive unchanged, colours take binding 2, and missing lists read their neutral filler instead of nothing.
TEST_F(GeometryDraw, EachBindingCarriesItsListOrItsFiller)
{
    const struct {
        const char* what;
        GeometryData mesh;
        ProbeSource source;
        Rgb expected;
    } cases[] = {
        {"texture coordinates at binding 2", texturedTriangle(), uvOrColor, {255, 0, 0}},
        {"colours replace texture coordinates", colouredTriangle(), uvOrColor, {255, 255, 0}},
        {"given normals", texturedTriangle(), normal, {0, 0, 255}},
        {"given tangents", texturedTriangle(), tangent, {0, 255, 0}},
        {"given lightmap coordinates", texturedTriangle(), lightmapUv, {0, 255, 0}},
        {"missing normals point up", centreTriangle(), normal, {0, 255, 0}},
        {"missing tangents point along x", centreTriangle(), tangent, {255, 0, 0}},
        {"missing texture coordinates", centreTriangle(), uvOrColor, {255, 255, 0}},
        {"missing lightmap coordinates", centreTriangle(), lightmapUv, {255, 255, 0}},
        {"box without tangents", smallBox(), tangent, {255, 0, 0}},
    };
    for (const auto& testCase : cases) {
        const GpuGeometry geometry = createAndUploadIntoGpuMemory(testCase.mesh);
        EXPECT_EQ(geometry.numberOfIndices, testCase.mesh.indices.size());
        EXPECT_EQ(geometry.colorsBuffer != VK_NULL_HANDLE, !testCase.mesh.colors.empty()) << testCase.what;
        const std::array<Rgb, 2> texels = drawAndRead(geometry, testCase.source);
        expectNear(texels[0], testCase.expected, 1, testCase.what);
        EXPECT_NE(texels[1], testCase.expected) << testCase.what << ": the corner must stay clear";
        destroyGpuGeometry(geometry);
    }
}

// Every vertex of a coloured mesh reads its own colour: a quad whose four corners differ in red and green shows
// each corner's colour near that corner. A binding stride other than the colours' own reads the neighbours'.
TEST_F(GeometryDraw, EachVertexReadsItsOwnColour)
{
    GeometryData quad = fullScreenQuad();
    // Corners in the quad's order: top-left, top-right, bottom-right, bottom-left of the image.
    quad.colors = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    quad.uvs.assign(4, {0.5f, 0.5f});
    const GpuGeometry geometry = createAndUploadIntoGpuMemory(quad);
    const std::vector<Rgb> image = drawAndReadImage(geometry, uvOrColor);
    const VkExtent2D extent = context().extent;
    const struct {
        const char* corner;
        uint32_t x;
        uint32_t y;
        bool red;
        bool green;
    } corners[] = {
        {"top-left", 1, 1, true, false},
        {"top-right", extent.width - 2, 1, false, true},
        {"bottom-right", extent.width - 2, extent.height - 2, true, true},
        {"bottom-left", 1, extent.height - 2, false, false},
    };
    for (const auto& corner : corners) {
        const Rgb& texel = image.at(size_t(corner.y) * extent.width + corner.x);
        // Near a corner the interpolated colour is within a few percent of the vertex's; sRGB stretches the dark end.
        EXPECT_EQ(texel[0] > 200, corner.red) << corner.corner << ": red " << texel[0];
        EXPECT_EQ(texel[0] < 60, !corner.red) << corner.corner << ": red " << texel[0];
        EXPECT_EQ(texel[1] > 200, corner.green) << corner.corner << ": green " << texel[1];
        EXPECT_EQ(texel[1] < 60, !corner.green) << corner.corner << ": green " << texel[1];
    }
    destroyGpuGeometry(geometry);
}

// Bindings 4 and 6 hold the written view in the layout the upload left it in, readable by the fragment stage.
TEST_F(GeometryDraw, TexturesOfTheObjectSetReachTheFragmentShader)
{
    const GpuGeometry geometry = createAndUploadIntoGpuMemory(texturedTriangle());
    const Rgb expected = expectedNoiseTexel();
    for (const ProbeSource source : {diffuseTexel, normalTexel}) {
        const std::array<Rgb, 2> texels = drawAndRead(geometry, source);
        expectNear(texels[0], expected, 2, source == diffuseTexel ? "binding 4" : "binding 6");
    }
    destroyGpuGeometry(geometry);
}

// The noise upload copies its staging rows into the image unchanged: odd and non-square sizes catch a wrong row
// length or swapped extent. The image is sampling-only, so it is read back by drawing it texel for texel.
TEST_F(GeometryDraw, NoiseTextureHoldsTheCpuPixels)
{
    const GpuGeometry screen = createAndUploadIntoGpuMemory(fullScreenQuad());
    const VkExtent2D screenExtent = context().extent;
    const VkFormat format = context().surfaceFormat.format;
    for (const VkExtent2D size : {VkExtent2D{1, 1}, VkExtent2D{67, 33}, screenExtent}) {
        const NoiseTexture noise = createNoiseTexture(context().physicalDevice, context().device, context().queue,
                                                      commandPool(), size.width, size.height, VK_FORMAT_R8G8B8A8_UNORM);
        writeObjectDescriptorSet(context().device, set_, probe_, sceneBuffers_[0], sceneBuffers_[1], sceneBuffers_[2],
                                 noise.view, sampler_, noise_.view, sampler_, noise_.view);
        const std::vector<Rgb> screenPixels = drawAndReadImage(screen, diffuseImage);

        std::vector<uint8_t> expected(size_t(size.width) * size.height * 4);
        fillNoisePixels(size.width, size.height, expected.data());
        size_t mismatches = 0;
        for (uint32_t row = 0; row < size.height; ++row) {
            for (uint32_t column = 0; column < size.width; ++column) {
                const uint8_t* texel = &expected[(size_t(row) * size.width + column) * 4];
                const Rgb& actual = screenPixels[size_t(row) * screenExtent.width + column];
                for (size_t channel = 0; channel < 3; ++channel) {
                    // The colour bytes are multiples of 64, far apart even after sRGB encoding.
                    mismatches += std::abs(actual[channel] - encodeForSwapchain(texel[channel], format)) > 1;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u) << size.width << " x " << size.height;
        if (size.width < screenExtent.width) {
            EXPECT_EQ(screenPixels[size.width], (Rgb{0, 0, 0})) << "nothing is drawn right of the image";
        }

        vkDestroyImageView(context().device, noise.view, nullptr);
        vkDestroyImage(context().device, noise.image, nullptr);
        vkFreeMemory(context().device, noise.memory, nullptr);
    }
    destroyGpuGeometry(screen);
}

}  // namespace
