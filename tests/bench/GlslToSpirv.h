// Benchmark support: GLSL to SPIR-V with the settings the game's framework compiles with.
#pragma once

#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// The SPIR-V words of one stage (Vulkan 1.1, SPIR-V 1.3); empty, with the compiler's log printed, when the
// source does not compile or link. glslang_initialize_process must have run.
inline std::vector<uint32_t> compileGlslToSpirv(const char* source, glslang_stage_t stage)
{
    const glslang_input_t input{
        .language = GLSLANG_SOURCE_GLSL,
        .stage = stage,
        .client = GLSLANG_CLIENT_VULKAN,
        .client_version = GLSLANG_TARGET_VULKAN_1_1,
        .target_language = GLSLANG_TARGET_SPV,
        .target_language_version = GLSLANG_TARGET_SPV_1_3,
        .code = source,
        .default_version = 100,
        .default_profile = GLSLANG_NO_PROFILE,
        .force_default_version_and_profile = 0,
        .forward_compatible = 0,
        .messages = GLSLANG_MSG_DEFAULT_BIT,
        .resource = glslang_default_resource(),
    };
    std::vector<uint32_t> spirv;
    glslang_shader_t* shader = glslang_shader_create(&input);
    if (glslang_shader_preprocess(shader, &input) && glslang_shader_parse(shader, &input)) {
        glslang_program_t* program = glslang_program_create();
        glslang_program_add_shader(program, shader);
        if (glslang_program_link(program, GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT)) {
            glslang_program_SPIRV_generate(program, stage);
            const unsigned int* words = glslang_program_SPIRV_get_ptr(program);
            spirv.assign(words, words + glslang_program_SPIRV_get_size(program));
        } else {
            std::printf("%s\n", glslang_program_get_info_log(program));
        }
        glslang_program_delete(program);
    } else {
        std::printf("%s\n", glslang_shader_get_info_log(shader));
    }
    glslang_shader_delete(shader);
    return spirv;
}
