// Window-system error reports: one bare, flushed line per error.
#include "WindowErrors.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

TEST(WindowErrorsTest, EachErrorIsOneBareLine)
{
    std::ostringstream console;
    std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
    glfwErrorCallback(GLFW_API_UNAVAILABLE, "Vulkan: Loader not found");
    glfwErrorCallback(-1, nullptr);
    std::cout.rdbuf(previous);
    EXPECT_EQ(console.str(), "GLFW error 65542: Vulkan: Loader not found\nGLFW error -1: \n");
}

TEST(WindowErrorsTest, RegisteredCallbackReportsRealWindowSystemErrors)
{
    std::ostringstream console;
    std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
    glfwSetErrorCallback(glfwErrorCallback);
    // Asking for a window before initialisation is an error the window system reports through the callback.
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwSetErrorCallback(nullptr);
    std::cout.rdbuf(previous);
    EXPECT_EQ(console.str().rfind("GLFW error 65537: ", 0), 0u) << console.str();
}

}  // namespace
