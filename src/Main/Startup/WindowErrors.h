// Reports of the window system's errors on the console.
#pragma once

// Window-system error callback: writes the bare line "GLFW error <code>: <description>" and flushes.
void glfwErrorCallback(int code, const char* description);
