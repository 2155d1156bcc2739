// Model import: our handgun's meshes and log lines, a bare fixture without normals or uvs, and unreadable files.
#include "Log.h"
#include "ModelImport.h"
#include "PistolModel.h"
#include "TemporaryDirectory.h"
#include "TestPaths.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Runs model files and byte buffers through the importer and checks the mesh arrays, console lines
// and fatal errors that come out. Console output is captured around an import, then cut down by a
// helper so that expected lines hold no source positions. Tests that need files of their own write
// them into a temporary directory owned by a shared fixture, while the others read the committed
// models. Those same models are also compared with fresh generator output, so a change to the
// generator needs the committed files renewed, and changed mesh counts need new expected log
// lines.
const std::filesystem::path committedModels = testPath("TALDOR_TEST_MODELS_DIR");

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps each byte as stored, which the byte-for-byte comparison below relies on
    // where text mode would translate line ends.
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, not an error, so callers that compare
    // two files must rule out emptiness themselves.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines of captured console output with their source tails cut off.
std::vector<std::string> messages(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // Cutting at the tail leaves out the number after '#', so expected lines survive edits
        // that move code in the importer. The search runs from the back, so a quoted path earlier
        // in the line cannot end it too soon.
        const auto tail = line.rfind(" (in Geometry/ModelImport.cpp at line #");
        EXPECT_NE(tail, std::string::npos) << line;
        // The check above does not stop the loop: a line without a tail is reported, then kept
        // whole, since substr(0, npos) takes everything.
        lines.push_back(line.substr(0, tail));
    }
    return lines;
}

// The aliases further down give this one fixture two suite names. Each test gets a new object, and
// so its own directory object.
class InTemporaryDirectory : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) const
    {
        return temporary_.writeFile(name, text).string();
    }

    test_support::TemporaryDirectory temporary_;
    // Must stay declared after temporary_, because members are initialised in declaration order
    // and this one reads the other.
    const std::filesystem::path directory = temporary_.path();
};

}  // namespace

TEST(PistolImport, ThreeMeshesWithCountsAndLogLines)
{
    const std::string path = (committedModels / "pistol.obj").string();
    testing::internal::CaptureStdout();
    const std::vector<GeometryData> meshes = importModelGeometry(path);
    const std::vector<std::string> lines = messages(testing::internal::GetCapturedStdout());

    // Each vertex count is three times its face count (432 = 3 * 144), so triangles share no
    // vertices in this model. The order of the lines is checked too.
    const std::vector<std::string> expectedLines = {
        "LOG:     Model file \"" + path + "\" found.",           "LOG:     mesh count: 3",
        "LOG:     mesh #0,  vertex count: 432, face count: 144", "LOG:     mesh #1,  vertex count: 216, face count: 72",
        "LOG:     mesh #2,  vertex count: 288, face count: 96",  "LOG:     mesh load end",
    };
    EXPECT_EQ(lines, expectedLines);
    // Fatal on a wrong count because meshes[2] is read further down.
    ASSERT_EQ(meshes.size(), 3u);

    // Starts inverted, far outside the model, so the first position replaces both bounds.
    glm::vec3 low(1e9f), high(-1e9f);
    for (size_t m = 0; m < meshes.size(); ++m) {
        const GeometryData& mesh = meshes[m];
        SCOPED_TRACE("mesh " + std::to_string(m));
        const size_t vertexCount = mesh.positions.size();
        EXPECT_EQ(mesh.normals.size(), vertexCount);
        EXPECT_EQ(mesh.uvs.size(), vertexCount);
        EXPECT_EQ(mesh.tangents.size(), vertexCount);
        EXPECT_TRUE(mesh.colors.empty());
        // Fatal, as is the range check on the indices, because the winding loop reads three
        // indices at a time and uses them to look up positions and normals.
        ASSERT_EQ(mesh.indices.size() % 3, 0u);
        // Lightmap coordinates run per index, not per vertex like the other arrays, and are filled
        // with (1, 1).
        EXPECT_EQ(mesh.lightmapUvs, std::vector<glm::vec2>(mesh.indices.size(), glm::vec2(1.0f, 1.0f)));
        for (uint32_t index : mesh.indices) ASSERT_LT(index, vertexCount);
        for (const glm::vec3& n : mesh.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
        for (const glm::vec3& t : mesh.tangents) EXPECT_NEAR(glm::length(t), 1.0f, 1e-5f);
        // Faces are counter-clockwise seen from where their normals point.
        for (size_t k = 0; k < mesh.indices.size(); k += 3) {
            const glm::vec3 p0 = mesh.positions[mesh.indices[k]];
            // Corners (0,0,0), (1,0,0), (0,1,0) give the cross product (0,0,1), so a normal
            // towards +z passes with a positive dot product. A triangle without area gives a zero
            // vector and fails as well.
            const glm::vec3 face =
                glm::cross(mesh.positions[mesh.indices[k + 1]] - p0, mesh.positions[mesh.indices[k + 2]] - p0);
            for (int c = 0; c < 3; ++c)
                EXPECT_GT(glm::dot(face, mesh.normals[mesh.indices[k + c]]), 0.0f) << "face " << k / 3;
        }
        for (const glm::vec3& p : mesh.positions) {
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
    }
    // About three units long along z, muzzle (the barrel's front) towards -z, grip hanging below.
    EXPECT_GT(high.z - low.z, 2.0f);
    EXPECT_LT(high.z - low.z, 4.0f);
    float barrelFront = 0.0f;
    for (const glm::vec3& p : meshes[2].positions) barrelFront = std::min(barrelFront, p.z);
    // Exact equality holds because both values are minima over the same unmodified floats: no
    // other mesh may reach further to -z than mesh 2.
    EXPECT_EQ(barrelFront, low.z);
    EXPECT_LT(low.y, -1.0f);
    // The bounds cancel out only if the model is centred on x = 0.
    EXPECT_NEAR(low.x + high.x, 0.0f, 1e-5f);
}

using ModelImport = InTemporaryDirectory;

TEST_F(ModelImport, MeshesWithoutNormalsOrUvsImportSoundly)
{
    // A cube of six quads (24 corners after import, 12 triangles) and a lone triangle, positions only.
    const std::string path =
        write("bare.obj", "o cube\n"
                          "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                          "f 1 2 3 4\nf 6 5 8 7\nf 2 6 7 3\nf 5 1 4 8\nf 4 3 7 8\nf 5 6 2 1\n"
                          "o flake\n"
                          "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                          "f 9 10 11\n");
    // The file lists 8 cube positions, but each quad keeps its own four corners: 6 * 4 = 24
    // vertices. Each quad splits into two triangles, giving 12 faces and 36 indices.
    testing::internal::CaptureStdout();
    const std::vector<GeometryData> meshes = importModelGeometry(path);
    const std::vector<std::string> lines = messages(testing::internal::GetCapturedStdout());
    // One line for the file, one for the mesh count, one per mesh and one for the end. Fatal,
    // since the next checks index into the lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "LOG:     mesh #0,  vertex count: 24, face count: 12");
    EXPECT_EQ(lines[3], "LOG:     mesh #1,  vertex count: 3, face count: 1");

    ASSERT_EQ(meshes.size(), 2u);
    const GeometryData& cube = meshes[0];
    EXPECT_EQ(cube.positions.size(), 24u);
    EXPECT_EQ(cube.indices.size(), 36u);
    EXPECT_EQ(cube.tangents.size(), 24u);
    EXPECT_EQ(cube.lightmapUvs.size(), 36u);
    for (const GeometryData& mesh : meshes) {
        // Missing normals stay missing, whereas missing texture coordinates are filled in with (1,
        // 1) for each vertex.
        EXPECT_TRUE(mesh.normals.empty());
        EXPECT_TRUE(mesh.colors.empty());
        EXPECT_EQ(mesh.uvs, std::vector<glm::vec2>(mesh.positions.size(), glm::vec2(1.0f, 1.0f)));
        // All texture coordinates coincide, so no triangle yields a tangent.
        EXPECT_EQ(mesh.tangents, std::vector<glm::vec3>(mesh.positions.size(), glm::vec3(1.0f, 0.0f, 0.0f)));
    }
    // The file numbers vertices from 1 across both objects, so the triangle's 9 10 11 become 0, 1,
    // 2 within its own mesh.
    EXPECT_EQ(meshes[1].positions[1], glm::vec3(1, 0, 0));
    EXPECT_EQ(meshes[1].indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(ModelImport, UnreadableFilesAreFatal)
{
    // A missing file differs only in the first line: the import still goes on to the same fatal
    // error as for a file that exists but cannot be read.
    struct Case {
        std::string path;
        const char* existence;
    };
    const Case cases[] = {
        {write("notes.txt", "This is a shopping list, not a model.\n\x01\x02\x03"), "found."},
        {write("empty.obj", ""), "found."},
        {(directory / "missing.obj").string(), "not found."},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // Stays empty if nothing is thrown, so the comparison below also catches an import that
        // wrongly succeeds.
        std::string error;
        try {
            importModelGeometry(c.path);
        } catch (const taldor_log::FatalError& fatal) {
            error = fatal.what();
        }
        // Ends the capture in each round, after the exception is handled; only one capture of
        // stdout may be active at a time.
        const std::vector<std::string> lines = messages(testing::internal::GetCapturedStdout());
        const std::string expected = "Could not import mesh from \"" + c.path + "\"";
        EXPECT_EQ(error, expected);
        const std::vector<std::string> expectedLines = {"LOG:     Model file \"" + c.path + "\" " + c.existence,
                                                        "ERROR:   " + expected};
        EXPECT_EQ(lines, expectedLines);
    }
}

// The fuzzer's way in: the same bytes from memory give the same meshes as from the file, without a file.
TEST(ModelImportFromMemory, GivesTheMeshesOfTheFileAndFailsOnUnreadableBytes)
{
    const std::string path = (committedModels / "pistol.obj").string();
    const std::string bytes = readFile(path);
    testing::internal::CaptureStdout();
    const std::vector<GeometryData> fromFile = importModelGeometry(path);
    // Drops the lines of the file import so that the next capture holds those of the memory import
    // alone.
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const std::vector<GeometryData> fromMemory = importModelGeometryFromMemory(bytes.data(), bytes.size(), "obj");
    const std::vector<std::string> lines = messages(testing::internal::GetCapturedStdout());
    // One fewer than for the file: without a path there is no line about finding it.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "LOG:     mesh count: 3");
    ASSERT_EQ(fromMemory.size(), fromFile.size());
    for (size_t m = 0; m < fromFile.size(); ++m) {
        EXPECT_EQ(fromMemory[m].positions, fromFile[m].positions);
        EXPECT_EQ(fromMemory[m].indices, fromFile[m].indices);
        EXPECT_EQ(fromMemory[m].normals, fromFile[m].normals);
        EXPECT_EQ(fromMemory[m].uvs, fromFile[m].uvs);
        EXPECT_EQ(fromMemory[m].tangents, fromFile[m].tangents);
    }

    // No bytes at all are fatal; text that is no model reads, as from an ".obj" file, as a model without meshes.
    const std::string nothing;
    testing::internal::CaptureStdout();
    std::string error;
    try {
        importModelGeometryFromMemory(nothing.data(), nothing.size(), "obj");
    } catch (const taldor_log::FatalError& fatal) {
        error = fatal.what();
    }
    EXPECT_EQ(error, "Could not import mesh from memory");
    EXPECT_EQ(messages(testing::internal::GetCapturedStdout()),
              std::vector<std::string>{"ERROR:   Could not import mesh from memory"});
    const std::string notes = "This is a shopping list, not a model.\n\x01\x02\x03";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(importModelGeometryFromMemory(notes.data(), notes.size(), "obj").empty());
    EXPECT_EQ(messages(testing::internal::GetCapturedStdout())[0], "LOG:     mesh count: 0");

    // A material library the bytes name is missing, as beside a model file without one: the model library's
    // own in-memory reading crashed on this one (found by the fuzzer).
    const std::string namesALibrary("\0  a 0\nmtllib \xff\xff", 16);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(importModelGeometryFromMemory(namesALibrary.data(), namesALibrary.size(), "obj").empty());
    EXPECT_EQ(messages(testing::internal::GetCapturedStdout())[0], "LOG:     mesh count: 0");
}

using PistolGenerator = InTemporaryDirectory;

// The committed model files are exactly what our generator writes today.
TEST_F(PistolGenerator, RegeneratesTheCommittedFilesByteForByte)
{
    ASSERT_TRUE(writePistolModel(directory.string()));
    for (const char* name : {"pistol.obj", "pistol.mtl"}) {
        const std::string fresh = readFile(directory / name);
        // Without this, two unreadable files would both read as empty and compare equal.
        EXPECT_FALSE(fresh.empty()) << name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the name, not the contents of both
        // files.
        EXPECT_TRUE(fresh == readFile(committedModels / name)) << name << " differs from the generator's output";
    }
    // A directory that does not exist is reported through the return value; an exception would
    // fail the test.
    EXPECT_FALSE(writePistolModel((directory / "no" / "such" / "directory").string()));
}
