// What compiled shaders declare, read from their SPIR-V words, held against hand-built pipeline layouts and
// states: every kind of mismatch names its set and binding or its location. No device: glslang compiles on the CPU.
#include "CrvShaderInterface.h"
#include "GlslToSpirv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Compiles GLSL held in strings to SPIR-V words, has the reader turn the words into a list of what
// the shader declares, and compares that list with a pipeline description built by hand. The
// fixture supplies the two halves: a compile-and-read helper, and a small base pipeline that a
// test case copies and alters before the comparison. The table-driven tests compare the resulting
// lines as whole lists, so wording, number and order all count. Others inspect the reader's output
// directly, or patch or cut the words before reading them. Compiling depends on glslang's
// process-wide state, which the suite's set-up creates and its tear-down releases.
class ShaderInterfaceTest : public testing::Test {
protected:
    // GoogleTest runs this once before the fixture's first test and the counterpart below once
    // after its last, so the tests share one glslang initialisation. A test that compiles GLSL has
    // to belong to this fixture, or it would call glslang before it is initialised.
    static void SetUpTestSuite() { glslang_initialize_process(); }
    static void TearDownTestSuite() { glslang_finalize_process(); }

    // Compiles and reads in one step for tests that need no access to the words in between. The
    // checks are EXPECT and not ASSERT because GoogleTest's fatal assertions return without a
    // value and so work only in functions returning void. The source or the reader's error is
    // printed with the failure.
    static CrvShaderInterface read(const std::string& source, glslang_stage_t stage)
    {
        const std::vector<uint32_t> words = compileGlslToSpirv(source.c_str(), stage);
        EXPECT_FALSE(words.empty()) << source;
        const CrvShaderInterfaceReading reading = crvReadShaderInterface(words.data(), words.size());
        EXPECT_TRUE(reading.shader.has_value()) << reading.error;
        // After a failed read this gives an empty interface instead of throwing on an empty
        // optional. The failure is already recorded above, so the test still fails even where an
        // empty interface happens to produce the expected empty list of mismatches.
        return reading.shader.value_or(CrvShaderInterface{});
    }

    // A pipeline like the game's: set 0 with a uniform buffer for both stages and a texture for the fragment
    // stage, two vertex bindings with one attribute each, one sRGB colour attachment, no push constants.
    static CrvPipelineInterface basePipeline()
    {
        // Returned by value, so a case can change its copy freely. The cases address parts of it
        // by position, such as descriptorSets[0][0] for the uniform buffer, descriptorSets[0][1]
        // for the texture and vertexAttributes[1] for the second attribute. Reordering or
        // inserting entries here would silently redirect those changes.
        CrvPipelineInterface pipeline;
        // The outer list is indexed by set number and holds one set, which is where "which has 1
        // set" in the expected lines comes from. The inner entries are Vulkan layout bindings:
        // binding number, type, count, stages, immutable samplers.
        pipeline.descriptorSets = {{
            {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
             nullptr},
            {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        }};
        // The strides fit one tightly packed attribute each: 12 bytes for three 32-bit floats, 8
        // bytes for two.
        pipeline.vertexBindings = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}, {1, 8, VK_VERTEX_INPUT_RATE_VERTEX}};
        // Fields run location, binding, format, offset. Location 0 reads binding 0 and location 1
        // reads binding 1, so pointing the second attribute at binding 3 leaves it without a
        // vertex binding while its location is still found.
        pipeline.vertexAttributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 1, VK_FORMAT_R32G32_SFLOAT, 0}};
        // An sRGB format counts as floating-point, so a vec4 output at location 0 fits and a uvec4
        // output there does not. With one attachment, location 1 is the first that has none.
        pipeline.colorAttachmentFormats = {VK_FORMAT_B8G8R8A8_SRGB};
        return pipeline;
    }
};

// Declares exactly what the base pipeline offers the fragment stage in set 0. Cases that alter the
// pipeline and keep this shader therefore see just the effect of their alteration.
const std::string fittingFragment = R"(#version 440
layout(set = 0, binding = 0) uniform Object { vec4 colour; } object;
layout(set = 0, binding = 1) uniform sampler2D diffuse;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;
void main() { outColor = object.colour * texture(diffuse, uv); }
)";

// Uses binding 0 and both vertex attributes but not the texture at binding 1. It is still expected
// to fit: a layout may offer more than a shader declares, and the comparison runs from the
// shader's declarations to the pipeline.
const std::string fittingVertex = R"(#version 440
layout(set = 0, binding = 0) uniform Object { mat4 model; } object;
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
layout(location = 0) out vec2 uv;
void main() { uv = texCoord; gl_Position = object.model * vec4(position, 1.0); }
)";

// The block spans 80 bytes: the mat4 takes bytes 0 to 64 and the vec4 bytes 64 to 80. The end in
// the messages is exclusive, and the ranges in the cases using this shader are chosen around these
// two limits.
const std::string pushFragment = R"(#version 440
layout(push_constant) uniform P { mat4 m; vec4 c; } p;
layout(location = 0) out vec4 outColor;
void main() { outColor = p.m * p.c; }
)";

// One row of the table: a shader, an alteration of the base pipeline, and the exact lines the
// comparison must give.
struct MismatchCase {
    const char* name;
    glslang_stage_t stage;
    std::string source;
    std::function<void(CrvPipelineInterface&)> change;  // applied to the base pipeline
    // In the order the comparison returns them; empty means the shader fits. The row with two
    // mismatches expects its set 1 line before its set 0 line, so the lines are not sorted by set
    // number.
    std::vector<std::string> expected;
};

// A row passes when the whole list of lines is equal to the expected one. An extra line, a missing
// one or a change of wording fails it, so rewording a message in the comparison means changing the
// strings here too.
TEST_F(ShaderInterfaceTest, EachMismatchIsOneLineNamingItsSetAndBindingOrLocation)
{
    const auto unchanged = [](CrvPipelineInterface&) {};
    const std::vector<MismatchCase> cases = {
        {"the fragment shader that fits", GLSLANG_STAGE_FRAGMENT, fittingFragment, unchanged, {}},
        {"the vertex shader that fits", GLSLANG_STAGE_VERTEX, fittingVertex, unchanged, {}},
        {"a block in a set the layout does not have, declared and never used",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 3, binding = 9) uniform W { vec4 c; } w;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(1.0); }
)",
         unchanged,
         {"set 3, binding 9 (uniform block \"W\"): not in the pipeline layout, which has 1 set"}},
        {"a texture at a binding the set does not have",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 0, binding = 7) uniform sampler2D extra;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(extra, vec2(0.5)); }
)",
         unchanged,
         {"set 0, binding 7 (combined image sampler \"extra\"): not in the pipeline layout"}},
        {"a block where the layout has a texture",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 0, binding = 1) uniform B { vec4 x; } b;
layout(location = 0) out vec4 outColor;
void main() { outColor = b.x; }
)",
         unchanged,
         {"set 0, binding 1 (uniform block \"B\"): the pipeline layout has a combined image sampler there"}},
        {"a storage block where the layout has a uniform buffer",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 0, binding = 0) buffer S { float v[]; } s;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(s.v[0]); }
)",
         unchanged,
         {"set 0, binding 0 (storage block \"S\"): the pipeline layout has a uniform buffer there"}},
        {"a block the layout gives to the vertex stage only",
         GLSLANG_STAGE_FRAGMENT,
         fittingFragment,
         [](CrvPipelineInterface& p) { p.descriptorSets[0][0].stageFlags = VK_SHADER_STAGE_VERTEX_BIT; },
         {"set 0, binding 0 (uniform block \"Object\"): the pipeline layout does not give it to the fragment stage"}},
        {"a block the layout gives to the fragment stage only, in the vertex shader",
         GLSLANG_STAGE_VERTEX,
         fittingVertex,
         [](CrvPipelineInterface& p) { p.descriptorSets[0][0].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT; },
         {"set 0, binding 0 (uniform block \"Object\"): the pipeline layout does not give it to the vertex stage"}},
        {"more textures than the binding holds",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 0, binding = 1) uniform sampler2D layers[4];
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(layers[2], vec2(0.5)); }
)",
         unchanged,
         {"set 0, binding 1 (combined image sampler \"layers\"): the shader takes 4 descriptors, the pipeline layout "
          "gives 1"}},
        {"push constants without a range",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(push_constant) uniform P { mat4 m; vec4 c; } p;
layout(location = 0) out vec4 outColor;
void main() { outColor = p.m * p.c; }
)",
         unchanged,
         {"push constants \"P\" (bytes 0 to 80): not in the pipeline layout's push-constant ranges of the fragment "
          "stage"}},
        {"push constants beyond their range",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(push_constant) uniform P { mat4 m; vec4 c; } p;
layout(location = 0) out vec4 outColor;
void main() { outColor = p.m * p.c; }
)",
         [](CrvPipelineInterface& p) {
             // Covers the matrix but not the vec4 behind it, bytes 64 to 80. A partly covered
             // block gives the same line as one with no range at all.
             p.pushConstantRanges = {{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 64}};
         },
         {"push constants \"P\" (bytes 0 to 80): not in the pipeline layout's push-constant ranges of the fragment "
          "stage"}},
        {"push constants in two ranges that cover them",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(push_constant) uniform P { mat4 m; vec4 c; } p;
layout(location = 0) out vec4 outColor;
void main() { outColor = p.m * p.c; }
)",
         [](CrvPipelineInterface& p) {
             // Neither range holds the block alone; 0 to 64 and 64 to 80 meet without a gap and
             // cover it together. The second also names the vertex stage, so a range counts when
             // its flags include the shader's stage, not just when they equal it.
             p.pushConstantRanges = {{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 64},
                                     {VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 64, 16}};
         },
         {}},
        {"push constants in a range given to another stage only",
         GLSLANG_STAGE_FRAGMENT,
         pushFragment,
         [](CrvPipelineInterface& p) {
             // The bytes are right, 0 to 80, but the flags leave out the fragment stage. The range
             // must be passed over before coverage is worked out, or this row would give no line.
             p.pushConstantRanges = {{VK_SHADER_STAGE_VERTEX_BIT, 0, 80}};
         },
         {"push constants \"P\" (bytes 0 to 80): not in the pipeline layout's push-constant ranges of the fragment "
          "stage"}},
        {"push constants in ranges given in descending order",
         GLSLANG_STAGE_FRAGMENT,
         pushFragment,
         [](CrvPipelineInterface& p) {
             // The ranges are 64 to 80, 32 to 64 and 0 to 32. A single pass in list order that
             // extends coverage from byte 0 would skip the first two and stop at 32, so the result
             // must not depend on the order given.
             p.pushConstantRanges = {{VK_SHADER_STAGE_FRAGMENT_BIT, 64, 16},
                                     {VK_SHADER_STAGE_FRAGMENT_BIT, 32, 32},
                                     {VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32}};
         },
         {}},
        {"push constants with a gap between their ranges",
         GLSLANG_STAGE_FRAGMENT,
         pushFragment,
         [](CrvPipelineInterface& p) {
             // Coverage runs from 0 to 64 and again from 68 to 80, leaving out the first four
             // bytes of the vec4. Comparing just the lowest start and the highest end, 0 and 80,
             // would miss this.
             p.pushConstantRanges = {{VK_SHADER_STAGE_FRAGMENT_BIT, 68, 12}, {VK_SHADER_STAGE_FRAGMENT_BIT, 0, 64}};
         },
         {"push constants \"P\" (bytes 0 to 80): not in the pipeline layout's push-constant ranges of the fragment "
          "stage"}},
        {"an unsized array of textures",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(set = 0, binding = 1) uniform sampler2D layers[];
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(layers[nonuniformEXT(int(uv.x))], uv); }
)",
         [](CrvPipelineInterface& p) { p.descriptorSets[0][1].descriptorCount = 8; },
         {"set 0, binding 1 (combined image sampler \"layers\"): the shader takes an unsized array of descriptors, the "
          "pipeline layout gives 8"}},
        {"a uniform block in a dynamic uniform buffer",
         GLSLANG_STAGE_FRAGMENT,
         fittingFragment,
         [](CrvPipelineInterface& p) {
             // The dynamic offset is supplied when the set is bound and leaves no trace in the
             // shader, so a uniform block has to be accepted with either kind of uniform buffer.
             p.descriptorSets[0][0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
         },
         {}},
        {"a storage block in a dynamic storage buffer",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 0, binding = 0) buffer S { float v[]; } s;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(s.v[0]); }
)",
         [](CrvPipelineInterface& p) {
             // The same allowance for storage blocks: the dynamic type stands in for the plain
             // one.
             p.descriptorSets[0][0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
         },
         {}},
        {"a uniform block in a dynamic storage buffer",
         GLSLANG_STAGE_FRAGMENT,
         fittingFragment,
         [](CrvPipelineInterface& p) {
             // Dynamic buffers are interchangeable with plain ones just within their own family. A
             // uniform block against a storage buffer stays a mismatch, and the line names the
             // dynamic type the layout really has.
             p.descriptorSets[0][0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
         },
         {"set 0, binding 0 (uniform block \"Object\"): the pipeline layout has a dynamic storage buffer there"}},
        {"a sampler and a texture, each where the layout has a combined image sampler",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 0, binding = 1) uniform sampler plain;
layout(set = 0, binding = 2) uniform texture2D picture;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(sampler2D(picture, plain), vec2(0.5)); }
)",
         [](CrvPipelineInterface& p) {
             // Vulkan lets a combined image sampler back a separate sampler or a separate sampled
             // image, so both declarations fit. The base set has no binding 2, hence the added
             // entry.
             p.descriptorSets[0].push_back(
                 {2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
         },
         {}},
        {"a sampler and a texture in a sampler and a sampled image",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 0, binding = 1) uniform sampler plain;
layout(set = 0, binding = 2) uniform texture2D picture;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(sampler2D(picture, plain), vec2(0.5)); }
)",
         [](CrvPipelineInterface& p) {
             // Here the types match one to one: binding 1 becomes a plain sampler and the new
             // binding 2 a sampled image. The allowance for combined image samplers plays no part.
             p.descriptorSets[0][1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
             p.descriptorSets[0].push_back(
                 {2, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
         },
         {}},
        {"a combined image sampler where the layout has a sampler",
         GLSLANG_STAGE_FRAGMENT,
         fittingFragment,
         [](CrvPipelineInterface& p) { p.descriptorSets[0][1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER; },
         {"set 0, binding 1 (combined image sampler \"diffuse\"): the pipeline layout has a sampler there"}},
        {"a texture where the layout has a sampler",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 0, binding = 1) uniform texture2D picture;
layout(set = 0, binding = 2) uniform sampler plain;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(sampler2D(picture, plain), vec2(0.5)); }
)",
         [](CrvPipelineInterface& p) {
             // Both bindings become samplers. The shader's sampler at binding 2 fits, which leaves
             // the texture at binding 1 as the sole mismatch and keeps the expected list at one
             // line.
             p.descriptorSets[0][1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
             p.descriptorSets[0].push_back({2, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
         },
         {"set 0, binding 1 (sampled image \"picture\"): the pipeline layout has a sampler there"}},
        {"a dvec2 input in one attribute",
         GLSLANG_STAGE_VERTEX,
         R"(#version 440
layout(location = 0) in vec3 position;
layout(location = 1) in dvec2 offset;
void main() { gl_Position = vec4(position + vec3(vec2(offset), 0.0), 1.0); }
)",
         [](CrvPipelineInterface& p) { p.vertexAttributes[1].format = VK_FORMAT_R64G64_SFLOAT; },
         {}},
        {"a dvec4 input in one attribute, which takes two locations",
         GLSLANG_STAGE_VERTEX,
         R"(#version 440
layout(location = 0) in vec3 position;
layout(location = 1) in dvec4 offset;
void main() { gl_Position = vec4(position, 1.0) + vec4(offset); }
)",
         [](CrvPipelineInterface& p) { p.vertexAttributes[1].format = VK_FORMAT_R64G64B64A64_SFLOAT; },
         {"input location 1 to 2 (floating-point \"offset\"): the vertex input layout has no attribute at location 2"}},
        {"an output without a colour attachment",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 bloom;
void main() { outColor = vec4(1.0); bloom = vec4(0.0); }
)",
         unchanged,
         {"output location 1 (floating-point \"bloom\"): the render pass has 1 colour attachment"}},
        {"an integer output into a normalised attachment",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(location = 0) out uvec4 outColor;
void main() { outColor = uvec4(1u); }
)",
         unchanged,
         {"output location 0 (unsigned integer \"outColor\"): colour attachment 0 is floating-point"}},
        {"an input the vertex layout has no attribute for",
         GLSLANG_STAGE_VERTEX,
         R"(#version 440
layout(location = 0) in vec3 position;
layout(location = 5) in vec4 extra;
void main() { gl_Position = vec4(position, 1.0) + extra; }
)",
         unchanged,
         {"input location 5 (floating-point \"extra\"): the vertex input layout has no attribute at location 5"}},
        {"an integer input read from a floating-point attribute",
         GLSLANG_STAGE_VERTEX,
         R"(#version 440
layout(location = 0) in vec3 position;
layout(location = 1) in ivec2 cell;
void main() { gl_Position = vec4(position + vec3(cell, 0.0), 1.0); }
)",
         unchanged,
         {"input location 1 (signed integer \"cell\"): the attribute at location 1 is floating-point"}},
        {"a matrix input longer than its attributes",
         GLSLANG_STAGE_VERTEX,
         R"(#version 440
layout(location = 0) in vec3 position;
layout(location = 2) in mat4 instance;
void main() { gl_Position = instance * vec4(position, 1.0); }
)",
         [](CrvPipelineInterface& p) {
             // The mat4 takes locations 2 to 5, one per column, and attributes are added for 2 and
             // 3. Locations 4 and 5 are both missing, but the expected line names just the first
             // gap, so one input gives one line.
             p.vertexAttributes.push_back({2, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 0});
             p.vertexAttributes.push_back({3, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 16});
         },
         {"input location 2 to 5 (floating-point \"instance\"): the vertex input layout has no attribute at "
          "location 4"}},
        {"an attribute reading a binding the layout lacks",
         GLSLANG_STAGE_VERTEX,
         fittingVertex,
         [](CrvPipelineInterface& p) { p.vertexAttributes[1].binding = 3; },
         {"input location 1 (floating-point \"texCoord\"): the attribute at location 1 reads binding 3, which the "
          "vertex input layout lacks"}},
        {"two mismatches in one shader, both told",
         GLSLANG_STAGE_FRAGMENT,
         R"(#version 440
layout(set = 1, binding = 0) uniform sampler2D shadow;
layout(set = 0, binding = 4) uniform L { vec4 light; } l;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(shadow, vec2(0.5)) * l.light; }
)",
         unchanged,
         {"set 1, binding 0 (combined image sampler \"shadow\"): not in the pipeline layout, which has 1 set",
          "set 0, binding 4 (uniform block \"L\"): not in the pipeline layout"}},
    };
    // A fresh base pipeline is built for each row, so an alteration cannot carry over into the
    // next. The change has to come before the comparison.
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        CrvPipelineInterface pipeline = basePipeline();
        c.change(pipeline);
        EXPECT_EQ(crvShaderInterfaceMismatches(read(c.source, c.stage), pipeline), c.expected);
    }
}

// The reader's view of one module: every declared resource with its set, binding, kind and count, the push
// constants' bytes, the locations each input takes, and no built-in.
TEST_F(ShaderInterfaceTest, ReadsEveryDeclarationWithItsSetBindingKindAndLocations)
{
    // Several resources, among them the textures, the storage image and the separate sampler, are
    // declared but unused in main. They are still expected below, because declaration and not use
    // is what counts.
    const CrvShaderInterface shader = read(R"(#version 450
layout(set = 0, binding = 0) uniform Frame { mat4 viewProjection; } frame;
layout(set = 1, binding = 2) uniform sampler2D textures[3];
layout(set = 2, binding = 5, rgba8) uniform writeonly image2D target;
layout(set = 0, binding = 3) buffer Lights { vec4 positions[]; } lights;
layout(set = 0, binding = 6) uniform sampler plainSampler;
layout(set = 0, binding = 7) uniform texture2D plainTexture;
layout(push_constant) uniform Push { layout(offset = 16) vec4 tint; float scale; } push;
layout(location = 0) in vec3 position;
layout(location = 1) in dvec4 wide;
layout(location = 3) in mat3 basis;
layout(location = 6) in uvec2 ids;
layout(location = 0) out vec4 colour;
void main()
{
    gl_Position = frame.viewProjection * vec4(position, 1.0) * push.scale;
    colour = push.tint + vec4(wide) + vec4(basis[0], float(ids.x));
}
)",
                                           GLSLANG_STAGE_VERTEX);
    EXPECT_EQ(shader.stage, VK_SHADER_STAGE_VERTEX_BIT);

    // Holds just the fields under test, with a defaulted comparison, so that descriptors can be
    // searched for and compared as whole values.
    struct Seen {
        uint32_t set, binding;
        std::string kind, name;
        uint32_t count;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> descriptors;
    for (const CrvShaderDescriptor& d : shader.descriptors) {
        descriptors.push_back({d.set, d.binding, d.kind, d.name, d.count});
    }
    // Blocks appear under their block name, "Frame", not the instance name "frame". The count is
    // the number of descriptors: textures[3] gives 3, while Lights gives 1 because its unsized
    // array lies inside the block.
    const std::vector<Seen> expected = {
        {0, 0, "uniform block", "Frame", 1},  {1, 2, "combined image sampler", "textures", 3},
        {2, 5, "storage image", "target", 1}, {0, 3, "storage block", "Lights", 1},
        {0, 6, "sampler", "plainSampler", 1}, {0, 7, "sampled image", "plainTexture", 1},
    };
    // Equal sizes together with a find for each expected entry make the two lists equal without
    // fixing the reader's order. The expected entries are all different, so a duplicate in the
    // reader's list could not hide behind a matching size.
    ASSERT_EQ(descriptors.size(), expected.size());
    for (const Seen& e : expected) {
        EXPECT_NE(std::find(descriptors.begin(), descriptors.end(), e), descriptors.end())
            << "set " << e.set << ", binding " << e.binding << " " << e.kind;
    }

    ASSERT_EQ(shader.pushConstants.size(), 1u);
    EXPECT_EQ(shader.pushConstants[0].name, "Push");
    // The block starts at its first member's explicit offset, not at byte 0.
    EXPECT_EQ(shader.pushConstants[0].offset, 16u);
    // Measured from that offset: the vec4 takes bytes 16 to 32 and the float 32 to 36, so 36 - 16
    // = 20.
    EXPECT_EQ(shader.pushConstants[0].size, 20u);

    struct Location {
        uint32_t location, count;
        CrvNumberKind kind;
        bool operator==(const Location&) const = default;
    };
    std::vector<Location> inputs;
    for (const CrvShaderLocation& l : shader.inputs) inputs.push_back({l.location, l.locationCount, l.kind});
    // Sorted so that the comparison does not rest on the order in which the reader lists inputs.
    std::sort(inputs.begin(), inputs.end(),
              [](const Location& a, const Location& b) { return a.location < b.location; });
    // The dvec4 at location 1 also fills location 2, so the mat3 starts at 3 and fills 3 to 5, and
    // the uvec2 follows at 6.
    EXPECT_EQ(inputs, (std::vector<Location>{{0, 1, CrvNumberKind::floating},
                                             {1, 2, CrvNumberKind::floating},
                                             {3, 3, CrvNumberKind::floating},
                                             {6, 1, CrvNumberKind::unsignedInteger}}));
    // gl_Position and the rest of gl_PerVertex are built-ins: only the declared output is listed.
    ASSERT_EQ(shader.outputs.size(), 1u);
    EXPECT_EQ(shader.outputs[0].name, "colour");
}

// The locations each kind of input takes: one a vector of up to four 32-bit or two 64-bit components, two a
// 64-bit vector of three or four (the four 32-bit words of a location hold no more), one per matrix column.
TEST_F(ShaderInterfaceTest, EachInputTakesTheLocationsOfItsType)
{
    // Columns and array elements multiply the locations of their vector: dmat3 is three columns of
    // two locations, 6, and dvec3 v[2] is two elements of two, 4. dmat2 and dvec2 v[2] stay at 2
    // because a dvec2 fits in one location.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"float", 1}, {"vec4", 1},  {"double", 1}, {"dvec2", 1},     {"dvec3", 2},      {"dvec4", 2},
        {"mat3", 3},  {"dmat2", 2}, {"dmat3", 6},  {"vec2 v[3]", 3}, {"dvec3 v[2]", 4}, {"dvec2 v[2]", 2},
    };
    for (const auto& [declaration, locations] : cases) {
        SCOPED_TRACE(declaration);
        // Array entries already carry the name v, since GLSL allows the size after it; entries
        // without a space get the name appended. "vec4" becomes "vec4 v", and "vec2 v[3]" is used
        // as it stands.
        const std::string variable = declaration.find(' ') == std::string::npos ? declaration + " v" : declaration;
        const CrvShaderInterface shader =
            read("#version 440\nlayout(location = 3) in " + variable + ";\nvoid main() { gl_Position = vec4(0.0); }\n",
                 GLSLANG_STAGE_VERTEX);
        ASSERT_EQ(shader.inputs.size(), 1u);
        EXPECT_EQ(shader.inputs[0].location, 3u);
        EXPECT_EQ(shader.inputs[0].locationCount, locations);
    }
}

// The module's words with the value of every decoration of one kind replaced: OpDecorate (target, decoration,
// value) and OpMemberDecorate (target, member, decoration, value).
std::vector<uint32_t> withDecorationValue(std::vector<uint32_t> words, uint32_t decoration, uint32_t value)
{
    constexpr uint32_t opDecorate = 71;
    constexpr uint32_t opMemberDecorate = 72;
    int replaced = 0;
    // A SPIR-V module has five header words, then instructions whose first word holds the length
    // in words in its high half and the opcode in its low half. A length of zero ends the walk, as
    // it would otherwise stay on the same word for ever.
    for (std::size_t at = 5; at < words.size() && (words[at] >> 16) != 0; at += words[at] >> 16) {
        const uint32_t op = words[at] & 0xffffu;
        const uint32_t count = words[at] >> 16;
        // The length test picks decorations with exactly one value and is made before the later
        // words are read. Decorations without a value, such as Block, are three words long and are
        // passed over.
        if (op == opDecorate && count == 4 && words[at + 2] == decoration) {
            words[at + 3] = value;
            ++replaced;
        } else if (op == opMemberDecorate && count == 5 && words[at + 3] == decoration) {
            words[at + 4] = value;
            ++replaced;
        }
    }
    // Guards against a case that quietly runs on unpatched words, for example after the compiler
    // stops emitting the decoration.
    EXPECT_GT(replaced, 0) << "no decoration " << decoration << " to replace";
    return words;
}

// Locations, offsets and counts at the top of their 32 bits, written into the words of compiled shaders: the
// sums and products on them never wrap, and the lines name what the module says.
TEST_F(ShaderInterfaceTest, ValuesAtTheTopOfTheir32BitsNeverWrap)
{
    constexpr uint32_t decorationLocation = 30;
    constexpr uint32_t decorationOffset = 35;
    constexpr uint32_t top = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        glslang_stage_t stage;
        std::string source;
        uint32_t decoration;  // 0: the words as compiled
        uint32_t value;
        std::function<void(CrvPipelineInterface&)> change;
        std::vector<std::string> expected;
    };
    const auto unchanged = [](CrvPipelineInterface&) {};
    // Each value is picked so that 32-bit arithmetic would wrap into something that fits. Two
    // outputs from 4294967295 end at 4294967296, which would wrap to location 0, where there is an
    // attachment. The texture grid has 65536 * 65536 elements, which would wrap to 0; the count is
    // held at 4294967295 instead.
    const std::vector<Case> cases = {
        {"an output at the last location",
         GLSLANG_STAGE_FRAGMENT,
         "#version 440\nlayout(location = 0) out vec4 outColor;\nvoid main() { outColor = vec4(1.0); }\n",
         decorationLocation,
         top,
         unchanged,
         {"output location 4294967295 (floating-point \"outColor\"): the render pass has 1 colour attachment"}},
        {"two outputs from the last location",
         GLSLANG_STAGE_FRAGMENT,
         "#version 440\nlayout(location = 0) out vec4 outs[2];\nvoid main() { outs[0] = vec4(1.0); outs[1] = "
         "vec4(0.0); }\n",
         decorationLocation,
         top,
         [](CrvPipelineInterface& p) { p.colorAttachmentFormats.resize(2, VK_FORMAT_R8G8B8A8_UNORM); },
         {"output location 4294967295 to 4294967296 (floating-point \"outs\"): the render pass has 2 colour "
          "attachments"}},
        {"an input at the last location",
         GLSLANG_STAGE_VERTEX,
         "#version 440\nlayout(location = 0) in vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); "
         "}\n",
         decorationLocation,
         top,
         unchanged,
         {"input location 4294967295 (floating-point \"position\"): the vertex input layout has no attribute at "
          "location 4294967295"}},
        {"a matrix input from the last location, its first column given",
         GLSLANG_STAGE_VERTEX,
         "#version 440\nlayout(location = 0) in mat2 basis;\nvoid main() { gl_Position = vec4(basis[0], basis[1]); "
         "}\n",
         decorationLocation,
         top,
         [](CrvPipelineInterface& p) {
             // Satisfies the first column, so the result rests on the second at 4294967296.
             // Wrapped to 32 bits that would be location 0, where the base pipeline has a
             // floating-point attribute, and the mismatch would vanish.
             p.vertexAttributes.push_back({top, 0, VK_FORMAT_R32G32_SFLOAT, 0});
         },
         {"input location 4294967295 to 4294967296 (floating-point \"basis\"): the vertex input layout has no "
          "attribute at location 4294967296"}},
        {"push constants ending past the 32-bit offsets",
         GLSLANG_STAGE_FRAGMENT,
         "#version 440\nlayout(push_constant) uniform P { vec4 c; } p;\nlayout(location = 0) out vec4 outColor;\n"
         "void main() { outColor = p.c; }\n",
         decorationOffset,
         top - 15,
         [](CrvPipelineInterface& p) {
             // The vec4 is moved to offset 4294967280 and ends at 4294967296, one byte past this
             // range. In 32 bits the end would wrap to 0 and seem to lie inside it.
             p.pushConstantRanges = {{VK_SHADER_STAGE_FRAGMENT_BIT, 0, top}};
         },
         {"push constants \"P\" (bytes 4294967280 to 4294967296): not in the pipeline layout's push-constant ranges "
          "of the fragment stage"}},
        {"an array of arrays of textures with more than 32 bits of elements",
         GLSLANG_STAGE_FRAGMENT,
         "#version 440\nlayout(set = 0, binding = 1) uniform sampler2D grid[65536][65536];\nlayout(location = 0) "
         "out vec4 outColor;\nvoid main() { outColor = texture(grid[1][2], vec2(0.5)); }\n",
         0,
         0,
         unchanged,
         {"set 0, binding 1 (combined image sampler \"grid\"): the shader takes 4294967295 descriptors, the pipeline "
          "layout gives 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compiles and reads separately instead of through the fixture's helper, because the words
        // must be patched in between. Fatal assertions are possible here, and the later one
        // protects the dereference of the optional.
        std::vector<uint32_t> words = compileGlslToSpirv(c.source.c_str(), c.stage);
        ASSERT_FALSE(words.empty()) << c.source;
        if (c.decoration != 0) words = withDecorationValue(words, c.decoration, c.value);
        const CrvShaderInterfaceReading reading = crvReadShaderInterface(words.data(), words.size());
        ASSERT_TRUE(reading.shader.has_value()) << reading.error;
        CrvPipelineInterface pipeline = basePipeline();
        c.change(pipeline);
        EXPECT_EQ(crvShaderInterfaceMismatches(*reading.shader, pipeline), c.expected);
    }
}

TEST_F(ShaderInterfaceTest, WordsThatAreNoModuleAreRefusedWithTheReason)
{
    const std::vector<uint32_t> module = compileGlslToSpirv(fittingFragment.c_str(), GLSLANG_STAGE_FRAGMENT);
    // The edits below touch word 5 and copy the first six words, so the module must be longer than
    // its five-word header.
    ASSERT_GT(module.size(), 5u);
    std::vector<uint32_t> wrongMagic = module;
    // The SPIR-V magic number with its bytes in reverse order. A module of the other byte order is
    // expected to be refused, not converted.
    wrongMagic[0] = 0x03022307;
    // The header and the first word of the first instruction, which claims more.
    const std::vector<uint32_t> cut(module.begin(), module.begin() + 6);
    std::vector<uint32_t> zeroLength = module;
    // Gives the same error as a cut instruction. A reader that merely added the length to its
    // position would never move on.
    zeroLength[5] = 0;  // the first instruction claims no words
    const std::vector<uint32_t> headerOnly(module.begin(), module.begin() + 5);
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::string error;
    };
    // The rows follow the reader through its checks: size, magic number, instruction lengths,
    // entry point. The empty vector may hand over a null pointer with size 0, so the size has to
    // be checked before a word is read. Five words are enough for the header, so that row gets as
    // far as the missing entry point.
    const std::vector<Case> cases = {
        {"nothing", {}, "fewer words than a SPIR-V header"},
        {"wrong magic", wrongMagic, "no SPIR-V magic number"},
        {"header only", headerOnly, "no entry point"},
        {"zero-length instruction", zeroLength, "an instruction at word 5 runs past the module's end"},
        {"cut inside an instruction", cut, "an instruction at word 5 runs past the module's end"},
    };
    for (const Case& c : cases) {
        const CrvShaderInterfaceReading reading = crvReadShaderInterface(c.words.data(), c.words.size());
        EXPECT_FALSE(reading.shader.has_value()) << c.name;
        EXPECT_EQ(reading.error, c.error) << c.name;
    }
}

// A plain TEST, since it compiles nothing and needs no glslang. The kind is what a shader sees,
// not how the bits are stored: normalised, sRGB and scaled formats hold integers in memory but
// reach the shader as floating-point values.
TEST(FormatNumberKind, IntegerFormatsAreTheirOwnKindAndTheRestAreReadAsFloatingPoint)
{
    EXPECT_EQ(crvFormatNumberKind(VK_FORMAT_R8G8B8A8_UINT), CrvNumberKind::unsignedInteger);
    EXPECT_EQ(crvFormatNumberKind(VK_FORMAT_R32_UINT), CrvNumberKind::unsignedInteger);
    EXPECT_EQ(crvFormatNumberKind(VK_FORMAT_R16G16_SINT), CrvNumberKind::signedInteger);
    // The packed format has a suffix after SINT and must still count as signed.
    EXPECT_EQ(crvFormatNumberKind(VK_FORMAT_A2B10G10R10_SINT_PACK32), CrvNumberKind::signedInteger);
    for (VkFormat format : {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32_SFLOAT,
                            VK_FORMAT_R16G16_SNORM, VK_FORMAT_R8_USCALED, VK_FORMAT_B10G11R11_UFLOAT_PACK32}) {
        EXPECT_EQ(crvFormatNumberKind(format), CrvNumberKind::floating) << format;
    }
}

}  // namespace
