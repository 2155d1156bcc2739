// What a compiled shader declares (descriptor sets and bindings, push constants, input and output locations),
// read from its SPIR-V words, and where that does not fit the layout and state of the pipeline it is built
// into. Pure functions without a device: a shader that asks for a binding the pipeline layout lacks is stopped
// here with a line naming it, before the driver is handed a pipeline it may crash on.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The number kind of a location's components, or of a format's.
enum class CrvNumberKind : uint8_t { floating, signedInteger, unsignedInteger, other };

// One resource variable of the descriptor sets.
struct CrvShaderDescriptor {
    uint32_t set = 0;
    uint32_t binding = 0;
    std::string kind;  // "uniform block", "combined image sampler", ... for the console
    std::string name;  // the block's name, or the variable's; empty when the module names neither
    std::vector<VkDescriptorType> acceptedTypes;  // the descriptor types that may back it
    uint32_t count = 1;                           // array elements; 0 for an array of unknown size
};

// The push-constant block: the bytes it covers.
struct CrvShaderPushConstants {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// One input or output variable with a location (built-ins are left out).
struct CrvShaderLocation {
    uint32_t location = 0;
    uint32_t locationCount = 1;  // matrices and arrays take several
    CrvNumberKind kind = CrvNumberKind::floating;
    std::string name;
};

struct CrvShaderInterface {
    VkShaderStageFlagBits stage = VK_SHADER_STAGE_VERTEX_BIT;  // from the module's first entry point
    std::vector<CrvShaderDescriptor> descriptors;              // every one declared, used or not
    std::vector<CrvShaderPushConstants> pushConstants;
    std::vector<CrvShaderLocation> inputs;
    std::vector<CrvShaderLocation> outputs;
};

struct CrvShaderInterfaceReading {
    std::optional<CrvShaderInterface> shader;
    std::string error;  // why the words are no module that can be read, when shader is empty
};

CrvShaderInterfaceReading crvReadShaderInterface(const uint32_t* words, std::size_t wordCount);

// What a pipeline gives its shaders.
struct CrvPipelineInterface {
    std::vector<std::vector<VkDescriptorSetLayoutBinding>> descriptorSets;  // indexed by set number
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<VkVertexInputBindingDescription> vertexBindings;
    std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    std::vector<VkFormat> colorAttachmentFormats;  // the subpass's colour attachments, in order
};

// One line for each thing the shader declares that the pipeline does not give it, naming the set and binding or
// the location ("set 3, binding 9 (uniform block \"W\"): not in the pipeline layout"); empty when it fits. The
// vertex stage's inputs are held against the vertex input layout, the fragment stage's outputs against the
// colour attachments.
std::vector<std::string> crvShaderInterfaceMismatches(const CrvShaderInterface& shader,
                                                      const CrvPipelineInterface& pipeline);

// The number kind a format's components are read or written as.
CrvNumberKind crvFormatNumberKind(VkFormat format);
