// Uploads a CPU mesh into one host-coherent buffer per list, and describes how pipelines read those buffers.
#include "GpuGeometry.h"

#include "Corvane.h"
#include "Log.h"

#include <glm/glm.hpp>

#include <array>

namespace {

// Per-vertex lists shorter than the vertex count (an imported mesh without normals, a box without tangents)
// are padded with a neutral value: Vulkan forbids zero-sized buffers, and the vertex fetch of every binding
// must stay inside its buffer. Lists at least as long as the vertex count are uploaded exactly as they are.
template <typename Element>
std::vector<Element> coverVertexCount(const std::vector<Element>& list, size_t vertexCount, Element filler)
{
    std::vector<Element> covered = list;
    if (covered.size() < vertexCount) {
        covered.resize(vertexCount, filler);
    }
    return covered;
}

// Texture coordinates share binding 2 with the colours, whose stored type is three floats: stored at that stride
// too, either list is read right by one pipeline, with the third float left unread.
std::vector<glm::vec3> atColorStride(const std::vector<glm::vec2>& uvs)
{
    std::vector<glm::vec3> padded;
    padded.reserve(uvs.size());
    for (const glm::vec2& uv : uvs) {
        padded.emplace_back(uv, 0.0f);
    }
    return padded;
}

template <typename Element>
VkBuffer uploadList(const std::vector<Element>& list, VkBufferUsageFlags usage)
{
    return crvCreateHostCoherentBufferAndUploadData(list.data(), list.size() * sizeof(Element), usage);
}

const glm::vec3 fillerNormal{0.0f, 1.0f, 0.0f};
const glm::vec3 fillerTangent{1.0f, 0.0f, 0.0f};
const glm::vec3 fillerColor{1.0f, 1.0f, 1.0f};
// (1, 1) is also what the generators give meshes that the lightmap does not cover.
const glm::vec2 fillerUv{1.0f, 1.0f};

}  // namespace

GpuGeometry createAndUploadIntoGpuMemory(const GeometryData& geometry)
{
    if (geometry.positions.empty()) {
        failWithError("An empty GeometryData::positions vector has been passed to createAndUploadIntoGpuMemory(...)");
    }
    if (geometry.indices.empty()) {
        failWithError("An empty GeometryData::indices vector has been passed to createAndUploadIntoGpuMemory(...)");
    }
    const size_t vertexCount = geometry.positions.size();

    GpuGeometry gpu;
    gpu.positionsBuffer = uploadList(geometry.positions, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    if (!geometry.colors.empty()) {
        gpu.colorsBuffer =
            uploadList(coverVertexCount(geometry.colors, vertexCount, fillerColor), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    }
    gpu.normalsBuffer =
        uploadList(coverVertexCount(geometry.normals, vertexCount, fillerNormal), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    gpu.uvsBuffer = uploadList(atColorStride(coverVertexCount(geometry.uvs, vertexCount, fillerUv)),
                               VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    gpu.lightmapUvsBuffer =
        uploadList(coverVertexCount(geometry.lightmapUvs, vertexCount, fillerUv), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    gpu.tangentsBuffer =
        uploadList(coverVertexCount(geometry.tangents, vertexCount, fillerTangent), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    gpu.indicesBuffer = uploadList(geometry.indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    gpu.numberOfIndices = static_cast<uint32_t>(geometry.indices.size());
    return gpu;
}

void destroyGpuGeometry(const GpuGeometry& geometry)
{
    const std::array<VkBuffer, 7> buffers{geometry.positionsBuffer,  geometry.indicesBuffer,  geometry.colorsBuffer,
                                          geometry.normalsBuffer,    geometry.tangentsBuffer, geometry.uvsBuffer,
                                          geometry.lightmapUvsBuffer};
    for (VkBuffer buffer : buffers) {
        if (buffer != VK_NULL_HANDLE) {
            crvDestroyHostCoherentBufferAndItsBackingMemory(buffer);
        }
    }
}

std::vector<VkVertexInputBindingDescription> geometryVertexBindings()
{
    return {
        {0, sizeof(glm::vec3), VK_VERTEX_INPUT_RATE_VERTEX}, {1, sizeof(glm::vec3), VK_VERTEX_INPUT_RATE_VERTEX},
        {2, sizeof(glm::vec3), VK_VERTEX_INPUT_RATE_VERTEX},  // colours' stride; see atColorStride
        {3, sizeof(glm::vec3), VK_VERTEX_INPUT_RATE_VERTEX}, {4, sizeof(glm::vec2), VK_VERTEX_INPUT_RATE_VERTEX},
    };
}

std::vector<VkVertexInputAttributeDescription> geometryVertexAttributes()
{
    return {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 1, VK_FORMAT_R32G32B32_SFLOAT, 0},
        {2, 2, VK_FORMAT_R32G32_SFLOAT, 0},    {3, 3, VK_FORMAT_R32G32B32_SFLOAT, 0},
        {4, 4, VK_FORMAT_R32G32_SFLOAT, 0},
    };
}

void bindGeometryBuffers(VkCommandBuffer commandBuffer, const GpuGeometry& geometry)
{
    // Colours take the texture coordinates' binding: the shaders read location 2 either way.
    const VkBuffer binding2 = geometry.colorsBuffer != VK_NULL_HANDLE ? geometry.colorsBuffer : geometry.uvsBuffer;
    const std::array<VkBuffer, 5> vertexBuffers{geometry.positionsBuffer, geometry.normalsBuffer, binding2,
                                                geometry.tangentsBuffer, geometry.lightmapUvsBuffer};
    const std::array<VkDeviceSize, 5> offsets{};
    vkCmdBindVertexBuffers(commandBuffer, 0, static_cast<uint32_t>(vertexBuffers.size()), vertexBuffers.data(),
                           offsets.data());
    vkCmdBindIndexBuffer(commandBuffer, geometry.indicesBuffer, 0, VK_INDEX_TYPE_UINT32);
}
