// GLSL for the framework tests: a large triangle at a chosen depth, painted in one colour.
#pragma once

#include <string>

namespace test_support {

// Covers the centre of the framebuffer; z is the clip-space depth (0 near, 1 far).
inline std::string triangleVertexShader(float z)
{
    return "#version 450\n"
           "const vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
           "void main() { gl_Position = vec4(corners[gl_VertexIndex], " +
           std::to_string(z) + ", 1.0); }\n";
}

inline std::string colourFragmentShader(float r, float g, float b)
{
    return "#version 450\n"
           "layout(location = 0) out vec4 outColour;\n"
           "void main() { outColour = vec4(" +
           std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", 1.0); }\n";
}

inline const char* brokenFragmentShader()
{
    return "#version 450\n"
           "layout(location = 0) out vec4 outColour;\n"
           "void main() { outColour = vec4(1.0, 0.0, 0.0, 1.0) }\n";  // missing semicolon
}

}  // namespace test_support
