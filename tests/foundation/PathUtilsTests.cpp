// Asset lookup in temporary directory trees: walk extent, stop marker, duplicates, absolute names, fatal lookups.
#include "FoundationTestSupport.h"

#include "Log.h"
#include "PathUtils.h"
#include "PathUtilsInternal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

namespace fs = std::filesystem;
using foundation_test::CapturedOutput;
using foundation_test::TemporaryDirectory;
using foundation_test::withoutSourceTail;

namespace {

// Builds small project trees below a temporary directory, points the asset walk at a directory
// inside them and compares the returned strings with full paths in the tree. The start directory
// is state outside the fixture: a test sets it before its first lookup, and the fixture clears it
// afterwards. Files may be written after it is set, as the tree is read at lookup time. Fatal
// lookups are caught as taldor_log::FatalError while std::cout is captured, so that the exception
// text and the printed lines are both checked.
class AssetLookupTest : public ::testing::Test {
protected:
    // An empty path brings back the default start that DefaultStartIsTheExecutableDirectory
    // depends on. Without it a later test in the same process would start in a directory that the
    // destructor of tree has already removed.
    void TearDown() override { setAssetSearchStartDirectory({}); }

    // A project root with its marker and a build directory three levels below it.
    fs::path makeProject() const
    {
        tree.writeFile("project/CMakeLists.txt", "project(x)\n");
        return tree.makeDirectory("project/build/bin/tests");
    }

    // Expected paths are built from tree.path() and compared as strings, so the lookup has to keep
    // the spelling of the start directory.
    fs::path projectRoot() const { return tree.path() / "project"; }

    TemporaryDirectory tree;
};

TEST_F(AssetLookupTest, FindsNameAtProjectRootFromDeepBelow)
{
    setAssetSearchStartDirectory(makeProject());
    tree.writeFile("project/assets/settings/window.ini");

    EXPECT_EQ(findAssetPath("assets/settings/window.ini"), (projectRoot() / "assets/settings/window.ini").string());
}

TEST_F(AssetLookupTest, StartDirectoryWithTrailingSeparatorWalksTheSame)
{
    const fs::path start = makeProject();
    // The parent_path() of "x/tests/" is "x/tests", the same directory once more, so the separator
    // must neither cost the walk a level nor show up in the result.
    setAssetSearchStartDirectory(start.string() + "/");
    tree.writeFile("project/assets/a.txt");

    EXPECT_EQ(findAssetPath("assets/a.txt"), (projectRoot() / "assets/a.txt").string());
}

TEST_F(AssetLookupTest, WalkDoesNotLookAboveTheMarker)
{
    setAssetSearchStartDirectory(makeProject());
    // This file lies in the directory right above project, one step beyond the marker. A lookup
    // without a match returns an empty string and does not throw.
    tree.writeFile("assets/above.txt");

    EXPECT_EQ(findAssetPath("assets/above.txt"), "");
}

TEST_F(AssetLookupTest, MarkerNextToStartDirectoryStopsAtFirstLevel)
{
    const fs::path start = makeProject();
    // The directory holding the marker is still searched itself: local.txt is found there, while
    // root-only.txt, three levels further up, is out of reach.
    tree.writeFile("project/build/bin/tests/CMakeLists.txt");
    tree.writeFile("project/assets/root-only.txt");
    tree.writeFile("project/build/bin/tests/assets/local.txt");
    setAssetSearchStartDirectory(start);

    EXPECT_EQ(findAssetPath("assets/root-only.txt"), "");
    EXPECT_EQ(findAssetPath("assets/local.txt"), (start / "assets/local.txt").string());
}

TEST_F(AssetLookupTest, WithoutMarkerWalksUpToTheRoot)
{
    setAssetSearchStartDirectory(tree.makeDirectory("loose/a/b/c"));
    tree.writeFile("assets/high.txt");

    EXPECT_EQ(findAssetPath("assets/high.txt"), (tree.path() / "assets/high.txt").string());
    // This walk leaves the temporary tree and goes on to the file system root, so the name
    // includes that of the temporary directory to keep it from matching a file there.
    EXPECT_EQ(findAssetPath("assets/taldor-nowhere-" + tree.path().filename().string() + ".txt"), "");
}

TEST_F(AssetLookupTest, DirectoriesDoNotCountAsFound)
{
    const fs::path start = makeProject();
    // The directory is nearer to the start than the file of the same name. It must neither end the
    // walk nor count as a second candidate, which would make the lookup fatal.
    tree.makeDirectory("project/build/bin/tests/assets/thing");
    tree.writeFile("project/assets/thing");
    tree.makeDirectory("project/assets/only-a-directory");
    setAssetSearchStartDirectory(start);

    EXPECT_EQ(findAssetPath("assets/thing"), (projectRoot() / "assets/thing").string());
    EXPECT_EQ(findAssetPath("assets/only-a-directory"), "");
}

TEST_F(AssetLookupTest, DuplicateIsReportedNearestFirstAndIsFatal)
{
    const fs::path start = makeProject();
    tree.writeFile("project/assets/twice.txt");
    tree.writeFile("project/build/bin/tests/assets/twice.txt");
    setAssetSearchStartDirectory(start);

    CapturedOutput output;
    try {
        findAssetPath("assets/twice.txt");
        FAIL() << "a duplicate must be fatal";
    } catch (const taldor_log::FatalError& error) {
        EXPECT_STREQ(error.what(), "Remove all duplicates to fix this!");
    }

    const std::vector<std::string> lines = output.lines();
    // Has to be an ASSERT, because the loop below indexes expected with positions taken from
    // lines.
    ASSERT_EQ(lines.size(), 5u) << output.text();
    const std::vector<std::string> expected = {
        "WARNING: Ambiguous asset file path: 'assets/twice.txt'",
        "WARNING: Found this path at multiple locations. Don't know which one shall be used. Candidates are:",
        "LOG:       - " + (start / "assets/twice.txt").string(),
        "LOG:       - " + (projectRoot() / "assets/twice.txt").string(),
        "ERROR:   Remove all duplicates to fix this!",
    };
    // The text is compared without its tail, and the tail is checked apart for its source file and
    // closing parenthesis, which leaves the number in it free to change.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(withoutSourceTail(lines[i]), expected[i]);
        EXPECT_TRUE(lines[i].ends_with(")")) << lines[i];
        EXPECT_NE(lines[i].find(" (in PathUtils/PathUtils.cpp at line #"), std::string::npos) << lines[i];
    }
}

TEST_F(AssetLookupTest, AbsoluteNamesAreTakenAsTheyStand)
{
    const fs::path start = makeProject();
    const fs::path file = tree.writeFile("project/build/bin/absolute.txt");
    setAssetSearchStartDirectory(start);

    CapturedOutput output;
    // Every level of the walk would join to this same path; it must not read as a duplicate.
    EXPECT_EQ(findAssetPath(file.string()), file.string());
    // A missing file and a directory both give the empty string, and the capture shows that
    // neither prints a message.
    EXPECT_EQ(findAssetPath((tree.path() / "missing.txt").string()), "");
    EXPECT_EQ(findAssetPath(tree.path().string()), "");
    EXPECT_EQ(output.text(), "");
}

TEST_F(AssetLookupTest, DefaultStartIsTheExecutableDirectory)
{
    char buffer[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    ASSERT_GT(length, 0);
    const fs::path executable(std::string(buffer, static_cast<std::size_t>(length)));

    // The test binary's own name is the one file certain to exist in that directory.
    EXPECT_EQ(findAssetPath(executable.filename().string()), executable.string());
}

TEST_F(AssetLookupTest, ExecutablePathMustFitItsBuffer)
{
    // The link target is text only; it need not exist, so any length can be made.
    auto linkTo = [this](const std::string& target) {
        // The target's length is part of the link's name, so targets of different lengths can be
        // linked side by side.
        const fs::path link = tree.path() / ("exe-" + std::to_string(target.size()));
        fs::create_symlink(target, link);
        return link;
    };
    // "/games/" and "/taldor" take 7 characters each, so the target comes to 1336 characters, the
    // longest accepted. With "/taldor2" it is 1337 and must be refused, not cut short.
    const std::string longestDirectory = "/games/" + std::string(1336 - 7 - 7, 'a');
    EXPECT_EQ(pathutils_detail::executableDirectoryFromLink(linkTo(longestDirectory + "/taldor")), longestDirectory);

    const fs::path unreadable[] = {linkTo(longestDirectory + "/taldor2"), tree.path() / "no-such-link",
                                   tree.writeFile("not-a-link")};
    for (const fs::path& link : unreadable) {
        SCOPED_TRACE(link.string());
        CapturedOutput output;
        try {
            pathutils_detail::executableDirectoryFromLink(link);
            ADD_FAILURE() << "expected a fatal error";
        } catch (const taldor_log::FatalError& error) {
            EXPECT_STREQ(error.what(), "Error retrieving executable path on Windows!");
        }
        // Cutting at the tail also removes the newline after it, so the whole captured text can be
        // compared as one line.
        EXPECT_EQ(withoutSourceTail(output.text()), "ERROR:   Error retrieving executable path on Windows!");
    }
}

struct FatalLookupCase {
    const char* label;
    std::function<void()> lookup;
    const char* message;
};

TEST_F(AssetLookupTest, MissingRequiredFilesAreFatalWithTheirMessage)
{
    setAssetSearchStartDirectory(makeProject());
    tree.writeFile("project/assets/textures/present.dds");

    const std::vector<FatalLookupCase> cases = {
        {"model", [] { findModelFile("assets/models/none.obj"); }, "Could not find model file: assets/models/none.obj"},
        {"shader", [] { findShaderFile("assets/shaders_vk/none.vert"); },
         "Could not find shader file: assets/shaders_vk/none.vert"},
        {"texture after a found one",
         [] {
             // The first texture exists, so the error has to come from the second: one missing
             // name fails the whole list.
             findTextureFiles({"assets/textures/present.dds", "assets/textures/none.dds"});
         },
         "Could not find texture file: assets/textures/none.dds"},
    };
    for (const FatalLookupCase& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        CapturedOutput output;
        try {
            testCase.lookup();
            ADD_FAILURE() << "expected a fatal error";
        } catch (const taldor_log::FatalError& error) {
            EXPECT_STREQ(error.what(), testCase.message);
        }
        ASSERT_EQ(output.lines().size(), 1u) << output.text();
        EXPECT_EQ(withoutSourceTail(output.lines()[0]), std::string("ERROR:   ") + testCase.message);
    }
}

TEST_F(AssetLookupTest, RequiredFilesResolveInOrder)
{
    setAssetSearchStartDirectory(makeProject());
    tree.writeFile("project/assets/models/pistol.obj");
    tree.writeFile("project/assets/shaders_vk/a.vert");
    tree.writeFile("project/assets/textures/b.dds");
    tree.writeFile("project/assets/textures/a.dds");

    EXPECT_EQ(findModelFile("assets/models/pistol.obj"), (projectRoot() / "assets/models/pistol.obj").string());
    EXPECT_EQ(findShaderFile("assets/shaders_vk/a.vert"), (projectRoot() / "assets/shaders_vk/a.vert").string());
    // The request is b before a, so a result sorted by name would fail here.
    const std::vector<std::string> expected = {(projectRoot() / "assets/textures/b.dds").string(),
                                               (projectRoot() / "assets/textures/a.dds").string()};
    EXPECT_EQ(findTextureFiles({"assets/textures/b.dds", "assets/textures/a.dds"}), expected);
    // An empty list is no error and gives an empty result.
    EXPECT_TRUE(findTextureFiles({}).empty());
}

}  // namespace
