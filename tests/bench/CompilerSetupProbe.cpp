// Measures the shader compiler's one-time set-up for one GLSL #version: the first vertex and fragment
// compilations of a fresh process pay it, the second ones do not.
//   compiler_setup_probe <version>   prints "compiler_setup version <v> first_ms <a> second_ms <b> setup_ms <a - b>"
#include "GlslToSpirv.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool compile(const std::string& source, glslang_stage_t stage)
{
    return !compileGlslToSpirv(source.c_str(), stage).empty();
}

// Milliseconds for one small vertex and one small fragment shader of the given version.
double compilePair(const std::string& version)
{
    const std::string vertex = "#version " + version +
                               "\nlayout(location = 0) in vec3 p;\nlayout(location = 0) out vec2 uv;\n"
                               "void main() { uv = p.xy; gl_Position = vec4(p, 1.0); }\n";
    const std::string fragment = "#version " + version +
                                 "\nlayout(set = 0, binding = 0) uniform sampler2D t;\n"
                                 "layout(location = 0) in vec2 uv;\nlayout(location = 0) out vec4 c;\n"
                                 "void main() { c = texture(t, uv); }\n";
    const auto start = std::chrono::steady_clock::now();
    if (!compile(vertex, GLSLANG_STAGE_VERTEX) || !compile(fragment, GLSLANG_STAGE_FRAGMENT)) std::exit(1);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: compiler_setup_probe <GLSL version, e.g. 450>\n");
        return 1;
    }
    glslang_initialize_process();
    const double first = compilePair(argv[1]);
    const double second = compilePair(argv[1]);
    glslang_finalize_process();
    std::printf("compiler_setup version %s first_ms %.2f second_ms %.2f setup_ms %.2f\n", argv[1], first, second,
                first - second);
    return 0;
}
