// Where a test finds the clone, the game's executable, its fixtures: CTest hands them over in the environment
// (taldor_test_paths in cmake/Testing.cmake), so a test's compiled code is the same in every clone and build
// folder, and the compiler cache serves one clone's objects to the next.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string testPath(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "%s is not set: run this test through ctest\n", name);
        std::exit(2);
    }
    return value;
}
