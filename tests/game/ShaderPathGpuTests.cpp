// The room's own shader path against the all-paths object shader it replaced: the same picture in every view.
#include "Corvane.h"
#include "GameSettings.h"
#include "GpuGeometry.h"
#include "Input.h"
#include "MainLoop.h"
#include "PathUtils.h"
#include "PpmImage.h"
#include "Scene.h"
#include "SceneGpuFixture.h"
#include "SceneHelpers.h"
#include "SceneObjects.h"
#include "Startup.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The all-paths shader for one pipeline slot of the scene.
VkPipeline createAllPathsPipeline(VkPolygonMode polygonMode, VkCullModeFlags cullMode)
{
    const std::string vertexShader = findShaderFile("assets/shaders_vk/texture.vert");
    const std::string fragmentShader = testPath("TALDOR_FIXTURE_DIR") + "/texture_all_paths.frag";
    CrvGraphicsPipelineConfig config;
    config.vertexShader = vertexShader.c_str();
    config.fragmentShader = fragmentShader.c_str();
    config.vertexBindingDescriptions = geometryVertexBindings();
    config.vertexAttributeDescriptions = geometryVertexAttributes();
    config.polygonMode = polygonMode;
    config.cullMode = cullMode;
    config.descriptorSetLayoutBindings = sceneDescriptorSetLayoutBindings();
    return crvCreateGraphicsPipeline(config, false);
}

class ShaderPathGpuTest : public SceneGpuFixture {
protected:
    // One frame in which nothing moves, as the headless screenshot saves it.
    static PpmImage captureStillFrame() { return captureFrame("taldor_shader_path", 0.0f); }
};

TEST_F(ShaderPathGpuTest, RoomAndObjectPathsDrawWhatTheAllPathsShaderDrewInEveryView)
{
    const uint64_t validationBefore = crvGetValidationMessageCount();
    resetInputState(false, false, false, false);
    buildScene(*context_, settings_);
    startScene();
    Scene& scene = *currentScene();
    runFrames(60);  // the player lands, so the follow camera holds still from here on

    struct View {
        const char* name;
        bool normals, texcoords, toggleB, toggleM;
    };
    const View views[] = {
        {"standard", false, false, false, true},           {"normals", true, false, false, true},
        {"texture coordinates", false, true, false, true}, {"lighting only (B)", false, false, true, true},
        {"no highlights (M)", false, false, false, false},
    };
    auto show = [](const View& view) {
        InputState& input = inputState();
        input.normals = view.normals;
        input.texcoords = view.texcoords;
        input.toggleB = view.toggleB;
        input.toggleM = view.toggleM;
    };
    std::vector<PpmImage> split;
    for (const View& view : views) {
        show(view);
        split.push_back(captureStillFrame());
    }

    // A hot reload rebuilds every pipeline from its recorded description, the room's path included.
    show(views[0]);
    crvHotReloadPipelines();
    const ImageDifference reloaded = compareImages(split[0], captureStillFrame(), 0);
    EXPECT_EQ(reloaded.pixelsOverTolerance, 0u) << "after a hot reload: " << reloaded.maxChannelDifference;

    // The same frames through the all-paths shader in the slots the scene draws with (fill; room front-culled).
    const auto objectPipelines = scene.pipelines[0];
    const VkPipeline roomPipeline = scene.roomPipelines[0];
    constexpr VkCullModeFlags cullModes[3] = {VK_CULL_MODE_NONE, VK_CULL_MODE_BACK_BIT, VK_CULL_MODE_FRONT_BIT};
    for (std::size_t cull = 0; cull < 3; ++cull) {
        scene.pipelines[0][cull] = createAllPathsPipeline(VK_POLYGON_MODE_FILL, cullModes[cull]);
    }
    scene.roomPipelines[0] = scene.pipelines[0][2];
    for (std::size_t i = 0; i < std::size(views); ++i) {
        show(views[i]);
        const PpmImage allPaths = captureStillFrame();
        ASSERT_FALSE(allPaths.empty());
        const ImageDifference difference = compareImages(split[i], allPaths, 1);
        EXPECT_EQ(difference.pixelsOverTolerance, 0u)
            << views[i].name << ": largest channel difference " << difference.maxChannelDifference;
    }

    vkDeviceWaitIdle(context_->device);
    for (VkPipeline pipeline : scene.pipelines[0]) crvDestroyGraphicsPipeline(pipeline);
    scene.pipelines[0] = objectPipelines;
    scene.roomPipelines[0] = roomPipeline;
    destroyScene();
    EXPECT_EQ(crvGetValidationMessageCount(), validationBefore) << "validation messages on the console";
}

}  // namespace
