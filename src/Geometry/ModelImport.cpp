// Model import through Assimp: positions, faces, normals, first uv channel and vertex colours of every mesh.
#include "ModelImport.h"

#include "Log.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <filesystem>
#include <system_error>

namespace {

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

std::vector<GeometryData> importModelGeometry(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        logInfo("Model file \"" << path << "\" found.");
    } else {
        logInfo("Model file \"" << path << "\" not found.");
    }

    Assimp::Importer importer;
    configureImporter(importer);
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    if (scene == nullptr) failWithError("Could not import mesh from \"" << path << "\"");
    return convertScene(*scene);
}

std::vector<GeometryData> importModelGeometryFromMemory(const void* data, std::size_t size, const char* formatHint)
{
    Assimp::Importer importer;
    configureImporter(importer);
    const aiScene* scene = importer.ReadFileFromMemory(data, size, aiProcess_Triangulate, formatHint);
    if (scene == nullptr) failWithError("Could not import mesh from memory");
    return convertScene(*scene);
}
