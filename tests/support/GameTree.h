// Test support: a private copy of the game's project tree (the marker file the asset lookup looks for, the
// assets, the executable in bin/), for a test that changes assets or moves the executable.
#pragma once

#include "TestPaths.h"

#include <filesystem>
#include <fstream>

namespace test_support {

// Makes tree/CMakeLists.txt, tree/assets (a copy of the clone's) and tree/bin/taldor; returns the executable.
inline std::filesystem::path copyGameTree(const std::filesystem::path& tree)
{
    namespace fs = std::filesystem;
    fs::create_directories(tree / "bin");
    fs::copy(fs::path(testPath("TALDOR_SOURCE_DIR")) / "assets", tree / "assets", fs::copy_options::recursive);
    std::ofstream(tree / "CMakeLists.txt") << "# project marker for the asset lookup\n";
    const fs::path executable = tree / "bin" / "taldor";
    fs::copy_file(testPath("TALDOR_EXECUTABLE"), executable);
    return executable;
}

}  // namespace test_support
