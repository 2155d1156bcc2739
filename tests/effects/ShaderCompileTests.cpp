// The bake's run-time shader compiler without a device: results, console lines and the fatal paths.
#include "Lightmapping.h"
#include "Log.h"
#include "PathUtils.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A SPIR-V module starts with this word, so finding it in front shows that real SPIR-V came back,
// in the host's byte order.
constexpr uint32_t spirvMagic = 0x07230203;

// A private project root ("CMakeLists.txt" ends the lookup walk) holding the two bake shaders as given.
class ShaderTree : public ::testing::Test {
protected:
    // The shader folder has to exist before writeShader runs, because an ofstream creates no
    // directories and would fail without a sound.
    void SetUp() override
    {
        fs::create_directories(root / "assets/shaders_vk");
        std::ofstream(root / "CMakeLists.txt") << "# marker\n";
        setAssetSearchStartDirectory(root);
    }
    // The start directory is set outside the fixture object, so it is put back to an empty path;
    // otherwise later tests would inherit this test's root.
    void TearDown() override { setAssetSearchStartDirectory({}); }
    void writeShader(const std::string& name, const std::string& source)
    {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // a compile reads it. Opening truncates, which lets one test write the same name
        // repeatedly.
        std::ofstream(root / "assets/shaders_vk" / name) << source;
    }
    std::string pathOf(const std::string& name) const { return (root / "assets/shaders_vk" / name).string(); }

    test_support::TemporaryDirectory temporary_;
    // Initialised from temporary_, so it must stay declared after it.
    const fs::path root = temporary_.path();
};

const char* validFragment = "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n";
const char* brokenVertex = "#version 450\nvoid main() { gl_Position = undefinedThing; }\n";

}  // namespace

TEST_F(ShaderTree, ValidShaderGivesSpirvAndNamesItsPath)
{
    writeShader("plain.frag", validFragment);
    ::testing::internal::CaptureStdout();
    const std::vector<uint32_t> code = compileShaderFile("assets/shaders_vk/plain.frag", BakeShaderStage::Fragment);
    const std::string output = ::testing::internal::GetCapturedStdout();
    // An assertion that ends the test, since front() on an empty vector is undefined.
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code.front(), spirvMagic);
    // The source is logged verbatim before the path line.
    const size_t sourceAt = output.find("LOG:     #version 450\nlayout(location = 0) out vec4 c;");
    const size_t pathAt = output.find("LOG:     Loading shader file from path [" + pathOf("plain.frag") + "]");
    EXPECT_NE(sourceAt, std::string::npos) << output;
    // Needed besides the order check: npos is the largest size_t, so with the path line missing
    // the comparison below would still hold.
    EXPECT_NE(pathAt, std::string::npos) << output;
    EXPECT_LT(sourceAt, pathAt);
}

TEST_F(ShaderTree, StageDecidesHowTheSourceIsRead)
{
    // A fragment shader's output block is not a valid vertex shader body; the stage must reach the compiler.
    writeShader("writes_depth.frag", "#version 450\nvoid main() { gl_FragDepth = 0.5; }\n");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(compileShaderFile("assets/shaders_vk/writes_depth.frag", BakeShaderStage::Fragment).empty());
    // Same file and same .frag name as the line above, so only the stage argument can account for
    // the different result.
    EXPECT_TRUE(compileShaderFile("assets/shaders_vk/writes_depth.frag", BakeShaderStage::Vertex).empty());
    ::testing::internal::GetCapturedStdout();
}

TEST_F(ShaderTree, CompileErrorIsLoggedAndGivesNothing)
{
    writeShader("broken.vert", brokenVertex);
    ::testing::internal::CaptureStdout();
    const std::vector<uint32_t> code = compileShaderFile("assets/shaders_vk/broken.vert", BakeShaderStage::Vertex);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(code.empty());
    EXPECT_NE(output.find(pathOf("broken.vert") + ":2: error:"), std::string::npos) << output;
    EXPECT_EQ(output.find("Loading shader file from path"), std::string::npos);
}

TEST_F(ShaderTree, MissingShaderIsFatal)
{
    ::testing::internal::CaptureStdout();
    try {
        compileShaderFile("assets/shaders_vk/absent.vert", BakeShaderStage::Vertex);
        // Records the failure without throwing, so control still reaches the end of the capture
        // below.
        ADD_FAILURE() << "no fatal error";
    } catch (const taldor_log::FatalError& error) {
        // The message carries the relative path as it was passed in, unlike the log lines, which
        // show the full one.
        EXPECT_STREQ(error.what(), "Could not find shader file: assets/shaders_vk/absent.vert");
    }
    ::testing::internal::GetCapturedStdout();
}

TEST_F(ShaderTree, BrokenBakeShaderStopsBeforeAnyVulkanObject)
{
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* message;
    };
    // Must outlive the cases, which keep only its c_str() pointer.
    const std::string validVertex = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
    // Each case breaks one stage and keeps the other valid, so the message has to name the right
    // file.
    const Case cases[] = {
        {brokenVertex, validFragment, "Could not compile shader file: assets/shaders_vk/lightmap_baking.vert"},
        {validVertex.c_str(), "#version 450\nvoid main() { nope; }\n",
         "Could not compile shader file: assets/shaders_vk/lightmap_baking.frag"},
    };
    for (const Case& c : cases) {
        writeShader("lightmap_baking.vert", c.vertex);
        writeShader("lightmap_baking.frag", c.fragment);
        ::testing::internal::CaptureStdout();
        // Stays in place if nothing is thrown, which makes the comparison below fail.
        std::string message = "<no fatal error>";
        try {
            // Null handles: the shaders are compiled before anything touches the device.
            createLightmapBakingPipeline(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE, 64, 64);
        } catch (const taldor_log::FatalError& error) {
            message = error.what();
        }
        // Placed after the catch so that the capture ends on both paths; the next round starts a
        // new one, and gtest allows just one at a time.
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(message, c.message);
        EXPECT_NE(output.find(std::string("ERROR:   ") + c.message), std::string::npos) << output;
    }
}
