// Reports of the window system's errors on the console.
#include "WindowErrors.h"

#include "ConsoleText.h"
#include "Log.h"

#include <string>

void glfwErrorCallback(int code, const char* description)
{
    taldor_log::writeBareLine("GLFW error " + std::to_string(code) + ": " +
                              (description ? printableText(description) : ""));
}
