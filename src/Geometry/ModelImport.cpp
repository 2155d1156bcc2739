// Model import through Assimp: positions, faces, normals, first uv channel and vertex colours of every mesh.
#include "ModelImport.h"

#include "ConsoleText.h"
#include "FileAccess.h"
#include "Log.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

// A model and its material library are a few megabytes at most.
constexpr std::uint64_t maxModelFileBytes = std::uint64_t{256} << 20;

GeometryData convertMesh(const aiMesh& mesh)
{
    GeometryData geometry;
    const unsigned vertexCount = mesh.mNumVertices;
    geometry.positions.reserve(vertexCount);
    for (unsigned v = 0; v < vertexCount; ++v) {
        const aiVector3D& p = mesh.mVertices[v];
        geometry.positions.emplace_back(p.x, p.y, p.z);
    }
    // Faces keep their own index count: stray points and lines are not dropped (no primitive sorting).
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        geometry.indices.insert(geometry.indices.end(), face.mIndices, face.mIndices + face.mNumIndices);
    }
    if (mesh.HasNormals()) {
        geometry.normals.reserve(vertexCount);
        for (unsigned v = 0; v < vertexCount; ++v) {
            const aiVector3D& n = mesh.mNormals[v];
            geometry.normals.emplace_back(n.x, n.y, n.z);
        }
    }
    if (mesh.HasVertexColors(0)) {
        geometry.colors.reserve(vertexCount);
        for (unsigned v = 0; v < vertexCount; ++v) {
            const aiColor4D& c = mesh.mColors[0][v];
            geometry.colors.emplace_back(c.r, c.g, c.b);
        }
    }
    if (mesh.HasTextureCoords(0) && vertexCount > 0) {
        geometry.uvs.reserve(vertexCount);
        for (unsigned v = 0; v < vertexCount; ++v) {
            const aiVector3D& t = mesh.mTextureCoords[0][v];
            geometry.uvs.emplace_back(t.x, t.y);
        }
    } else {
        geometry.uvs.assign(vertexCount, glm::vec2(1.0f, 1.0f));
    }
    geometry.tangents = computeTangents(geometry.positions, geometry.uvs, geometry.indices);
    geometry.lightmapUvs.assign(geometry.indices.size(), glm::vec2(1.0f, 1.0f));
    return geometry;
}

void configureImporter(Assimp::Importer& importer)
{
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
}

std::vector<GeometryData> convertScene(const aiScene& scene)
{
    const unsigned meshCount = scene.mNumMeshes;
    logInfo("mesh count: " << meshCount);
    std::vector<GeometryData> meshes;
    meshes.reserve(meshCount);
    for (unsigned i = 0; i < meshCount; ++i) {
        const aiMesh& mesh = *scene.mMeshes[i];
        logInfo("mesh #" << i << ",  vertex count: " << mesh.mNumVertices << ", face count: " << mesh.mNumFaces);
        meshes.push_back(convertMesh(mesh));
    }
    logInfo("mesh load end");
    return meshes;
}

}  // namespace

namespace {

// A read-only stream over bytes the caller keeps alive.
class ByteStream : public Assimp::IOStream {
public:
    ByteStream(const uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::size_t Read(void* buffer, std::size_t elementSize, std::size_t count) override
    {
        if (elementSize == 0) return 0;
        const std::size_t elements = std::min(count, (size - position) / elementSize);
        if (elements > 0) std::memcpy(buffer, data + position, elements * elementSize);
        position += elements * elementSize;
        return elements;
    }
    std::size_t Write(const void*, std::size_t, std::size_t) override { return 0; }
    aiReturn Seek(std::size_t offset, aiOrigin origin) override
    {
        const std::size_t base = origin == aiOrigin_CUR ? position : origin == aiOrigin_END ? size : 0;
        if (offset > size - std::min(base, size)) return aiReturn_FAILURE;
        position = base + offset;
        return aiReturn_SUCCESS;
    }
    std::size_t Tell() const override { return position; }
    std::size_t FileSize() const override { return size; }
    void Flush() override {}

private:
    const uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// A stream over bytes of its own.
class OwnedByteStream : public ByteStream {
public:
    explicit OwnedByteStream(std::string bytes) : OwnedByteStream(std::make_unique<std::string>(std::move(bytes))) {}

private:
    explicit OwnedByteStream(std::unique_ptr<std::string> bytes)
        : ByteStream(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), bytes_(std::move(bytes))
    {}
    std::unique_ptr<std::string> bytes_;
};

// A file system that holds the one model file and nothing else: a material library the model names is
// missing, as it is beside a model file without one. (The model library's own in-memory reading follows such
// names to a file system it does not have and crashes on some malformed files.)
class OneFileSystem : public Assimp::IOSystem {
public:
    OneFileSystem(std::string name, const uint8_t* data, std::size_t size)
        : name(std::move(name)), data(data), size(size)
    {}

    bool Exists(const char* file) const override { return file != nullptr && name == file; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (!Exists(file) || mode == nullptr || std::strchr(mode, 'w') != nullptr) return nullptr;
        return new ByteStream(data, size);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    std::string name;
    const uint8_t* data;
    std::size_t size;
};

// A model file and the files it names (its material library), each read whole as every file of the game is: an
// open that never waits, a regular file of a sane size only. What cannot be read is missing to the model library,
// and a refusal other than a missing file is told.
class ReadingFileSystem : public Assimp::IOSystem {
public:
    // Whatever is under the name but a missing file "exists", so that Open is asked for it and tells why it is
    // refused (a FIFO, a file too large); the model library would otherwise say only that no model was read.
    bool Exists(const char* file) const override
    {
        return file != nullptr && !openForReading(file, "The model file", maxModelFileBytes, false).missing();
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (file == nullptr || mode == nullptr || std::strchr(mode, 'w') != nullptr) return nullptr;
        std::string refusal;
        bool missing = false;
        std::optional<std::string> bytes = readWholeFile(file, "The model file", maxModelFileBytes, &refusal, &missing);
        if (!bytes) {
            if (!missing) logError(refusal);
            return nullptr;
        }
        return new OwnedByteStream(std::move(*bytes));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
};

}  // namespace

std::vector<GeometryData> importModelGeometryFromMemory(const void* data, std::size_t size, const char* formatHint)
{
    Assimp::Importer importer;
    configureImporter(importer);
    const std::string name = std::string("model.") + formatHint;
    // The importer owns and deletes its file system.
    importer.SetIOHandler(new OneFileSystem(name, static_cast<const uint8_t*>(data), size));
    const aiScene* scene = importer.ReadFile(name, aiProcess_Triangulate);
    if (scene == nullptr) failWithError("Could not import mesh from memory");
    return convertScene(*scene);
}

std::vector<GeometryData> importModelGeometry(const std::string& path)
{
    return finishModelImport(readModelQuietly(path));
}

PreparedModel readModelQuietly(const std::string& path)
{
    PreparedModel model;
    model.path = path;
    std::error_code error;
    model.fileFound = std::filesystem::exists(path, error);
    Assimp::Importer importer;
    configureImporter(importer);
    // The importer owns and deletes its file system.
    importer.SetIOHandler(new ReadingFileSystem);
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    model.parsed = scene != nullptr;
    if (scene == nullptr) return model;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh& mesh = *scene->mMeshes[i];
        model.meshCounts.emplace_back(mesh.mNumVertices, mesh.mNumFaces);
        model.meshes.push_back(convertMesh(mesh));
    }
    return model;
}

std::vector<GeometryData> finishModelImport(PreparedModel model)
{
    const std::string& path = model.path;
    if (model.fileFound) {
        logInfo("Model file \"" << printableText(path) << "\" found.");
    } else {
        logInfo("Model file \"" << printableText(path) << "\" not found.");
    }
    if (!model.parsed) failWithError("Could not import mesh from \"" << printableText(path) << "\"");
    logInfo("mesh count: " << model.meshes.size());
    for (size_t i = 0; i < model.meshCounts.size(); ++i) {
        logInfo("mesh #" << i << ",  vertex count: " << model.meshCounts[i].first
                         << ", face count: " << model.meshCounts[i].second);
    }
    logInfo("mesh load end");
    return std::move(model.meshes);
}
