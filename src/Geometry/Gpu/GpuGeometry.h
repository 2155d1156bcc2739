// Meshes on the GPU: one host-coherent buffer per vertex list, and the five-binding vertex layout.
#pragma once

#include "GeometryData.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

// Copies share the same buffers; release once with destroyGpuGeometry.
struct GpuGeometry {
    VkBuffer positionsBuffer = VK_NULL_HANDLE;
    VkBuffer indicesBuffer = VK_NULL_HANDLE;
    uint32_t numberOfIndices = 0;
    VkBuffer colorsBuffer = VK_NULL_HANDLE;  // null when the mesh has no colours
    VkBuffer normalsBuffer = VK_NULL_HANDLE;
    VkBuffer tangentsBuffer = VK_NULL_HANDLE;
    VkBuffer uvsBuffer = VK_NULL_HANDLE;  // (u, v, 0) per vertex: the colours' stride
    VkBuffer lightmapUvsBuffer = VK_NULL_HANDLE;
};

// Uploads every list into its own buffer; fatal when positions or indices are empty. Requires the framework.
GpuGeometry createAndUploadIntoGpuMemory(const GeometryData& geometry);
// Destroys the buffers (after the device is idle).
void destroyGpuGeometry(const GpuGeometry& geometry);

// Vertex input of every pipeline drawing a GpuGeometry: bindings and locations 0..4 = position, normal,
// texture coordinate (or colour), tangent, lightmap coordinate. Binding 2 has the colours' 12-byte stride for
// either list (texture coordinates are stored padded to it); location 2 reads its first two floats.
std::vector<VkVertexInputBindingDescription> geometryVertexBindings();
std::vector<VkVertexInputAttributeDescription> geometryVertexAttributes();

// Binds the five vertex buffers (colours replace texture coordinates when present) and the 32-bit index buffer.
void bindGeometryBuffers(VkCommandBuffer commandBuffer, const GpuGeometry& geometry);
