// libFuzzer target for the model import around Assimp, fed from memory: any small OBJ text imports or fails
// with our fatal message, and every imported mesh is consistent (one entry per vertex, indices inside the mesh).
#include "Log.h"
#include "ModelImport.h"

#include <cstdio>

namespace {

void require(bool condition)
{
    if (!condition) __builtin_trap();
}

// Assimp's own time grows quickly with input size; small files reach all of our code.
constexpr size_t maxInputSize = 4096;

void checkMesh(const GeometryData& mesh)
{
    const size_t vertexCount = mesh.positions.size();
    require(mesh.uvs.size() == vertexCount);
    require(mesh.tangents.size() == vertexCount);
    require(mesh.normals.empty() || mesh.normals.size() == vertexCount);
    require(mesh.colors.empty() || mesh.colors.size() == vertexCount);
    require(mesh.lightmapUvs.size() == mesh.indices.size());
    for (const uint32_t index : mesh.indices) require(index < vertexCount);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The import logs every mesh; keep libFuzzer's report readable.
    require(std::freopen("/dev/null", "w", stdout) != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > maxInputSize) return -1;
    // Straight from memory: a file per input would cost more than most imports.
    try {
        for (const GeometryData& mesh : importModelGeometryFromMemory(data, size, "obj")) checkMesh(mesh);
    } catch (const taldor_log::FatalError&) {
        // Assimp returned no scene: our fatal path, which the game reports and ends on.
    }
    return 0;
}
