// The real executable with an object shader that compiles but asks for a binding its pipeline layout lacks: at
// start-up the game stops with a line naming the file, the set and the binding; swapped in during a run and
// reloaded with F5, the same line, and the game goes on drawing with the pipeline it had.
#include "GameSession.h"
#include "GameTree.h"
#include "PpmImage.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"
#include "TextFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A uniform block in a set the object pipelines do not have, declared and used: a driver handed the pipeline
// may crash while building it.
std::string misfitObjectShader(const std::string& original)
{
    std::string text = original;
    const std::string output = "layout(location = 0) out vec4 outColor;";
    const std::string written = "    outColor = vec4(colour, 1.0);";
    const size_t declared = text.find(output);
    const size_t used = text.find(written);
    if (declared == std::string::npos || used == std::string::npos || used < declared) return {};
    text.replace(used, written.size(), "    outColor = vec4(colour, 1.0) + w.c * 0.0;");
    text.insert(declared, "layout(set = 3, binding = 9) uniform W { vec4 c; } w;\n");
    return text;
}

class ShaderFitEndToEndTest : public testing::Test {
protected:
    test_support::TemporaryDirectory temporary_{test_support::TemporaryDirectory::Keep::afterFailure};
    const fs::path directory = temporary_.path();
    const fs::path tree = directory / "tree";
    const fs::path shader = tree / "assets/shaders_vk/texture.frag";

    void SetUp() override
    {
        test_support::copyGameTree(tree);
        original = readText(shader);
        misfit = misfitObjectShader(original);
        ASSERT_FALSE(misfit.empty()) << "texture.frag no longer has the lines the misfit is made from";
        std::ofstream(directory / "misfit.frag") << misfit;
    }

    std::string mismatchLine() const
    {
        return "ERROR:   Shader[" + shader.string() +
               "] does not fit its pipeline: set 3, binding 9 (uniform block \"W\"): not in the pipeline layout, "
               "which has 1 set (in ";
    }

    static void expectValidationSilent(const std::string& console)
    {
        for (const std::string& line : lines(console)) {
            EXPECT_EQ(line.find("messageIdNumber["), std::string::npos) << line;
        }
    }

    std::string original;
    std::string misfit;
};

// At start-up: the line, then the pipeline's fatal line last, status 1 through the game's handler; no frame is drawn
// and no file written.
TEST_F(ShaderFitEndToEndTest, AtStartUpTheGameStopsNamingTheShaderTheSetAndTheBinding)
{
    std::ofstream(shader) << misfit;
    const std::string command = "cd '" + directory.string() + "' && '" + (tree / "bin/taldor").string() +
                                "' --run_headless --state_report state.json > game.txt 2> errors.txt";
    const int status = std::system(command.c_str());
    const std::string console = readText(directory / "game.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << console;
    EXPECT_EQ(WEXITSTATUS(status), 1) << console;
    const std::vector<std::string> output = lines(console);
    const auto mismatch = std::find_if(output.begin(), output.end(),
                                       [&](const std::string& line) { return line.rfind(mismatchLine(), 0) == 0; });
    ASSERT_NE(mismatch, output.end()) << console;
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back().rfind("ERROR:   Failed to create graphics pipeline. Check console output if there were "
                                  "any problems with shader compilation! (in ",
                                  0),
              0u)
        << console;
    EXPECT_EQ(readText(directory / "errors.txt"), "");
    EXPECT_FALSE(fs::exists(directory / "screenshot.ppm"));
    EXPECT_FALSE(fs::exists(directory / "state.json"));
    expectValidationSilent(console);
}

// Swapped in during a run and reloaded with F5: the line, and every object keeps its pipeline; the run goes on and
// ends as usual on Escape, its last frame the scene. The shader put right again reloads without a word.
TEST_F(ShaderFitEndToEndTest, ReloadedWithF5TheLineIsPrintedAndTheOldPipelinesKeepDrawing)
{
    if (!test_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    std::ofstream(directory / "original.frag") << original;
    const std::string console = test_support::runSessionScript(
        directory,
        test_support::startGame((tree / "bin/taldor").string(),
                                "--run_headless " + test_support::untilEnded + " --record_input session.txt") +
            "xdotool windowfocus --sync \"$window\"\n"
            "wait_recorded session.txt ' frame_time ' 3\n"
            "cp misfit.frag '" +
            shader.string() +
            "'\n"
            "xdotool key F5\n"
            "wait_ran_after session.txt ' key release F5'\n"
            "count_lines game.txt 'does not fit its pipeline' > misfit-lines.txt\n"
            "cp original.frag '" +
            shader.string() +
            "'\n"
            "xdotool key F5\n"
            "wait_recorded session.txt ' key release F5' 2\n"
            "wait_ran_after session.txt ' key release F5'\n"
            "xdotool key Escape\n"
            "wait_game\n");
    const std::string game = readText(directory / "game.txt");
    EXPECT_NE(console.find("game-exit-0"), std::string::npos) << console << game;
    // Each of the six object pipelines and the two room pipelines that use the shader says so, once, on the first
    // reload; the second reload adds nothing.
    const int misfitLines = std::atoi(readText(directory / "misfit-lines.txt").c_str());
    EXPECT_EQ(misfitLines, 8) << game;
    size_t told = 0;
    for (const std::string& line : lines(game)) {
        if (line.find("does not fit its pipeline") == std::string::npos) continue;
        ++told;
        EXPECT_EQ(line.rfind(mismatchLine(), 0), 0u) << line;
    }
    EXPECT_EQ(told, 8u) << game;
    EXPECT_EQ(game.find("Failed to create graphics pipeline"), std::string::npos) << game;
    EXPECT_NE(game.find("Screenshot saved to disk"), std::string::npos) << game;
    expectValidationSilent(game);
    test_support::expectRecorded(readText(directory / "session.txt"),
                                 {" key release F5\n", " key press ESCAPE\n", " key release ESCAPE\n"});
    // The last frame shows the room: its grey, not the clear colour, at the corners.
    const PpmImage frame = readPpm(directory / "screenshot.ppm");
    ASSERT_FALSE(frame.empty());
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{frame.width - 3, frame.height - 3}}) {
        const uint8_t* pixel = frame.at(x, y);
        EXPECT_LT(std::abs(int(pixel[0]) - int(pixel[2])), 16) << "grey at " << x << ", " << y;
        EXPECT_GT(int(pixel[0]) + int(pixel[1]) + int(pixel[2]), 60) << "lit at " << x << ", " << y;
    }
}

}  // namespace
