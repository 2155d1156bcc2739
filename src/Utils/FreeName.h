// The one way the game finds a free name for a file it adds beside others: "<before><after>", then
// "<before>-2<after>", "-3" ... up to "-1000".
#pragma once

#include <filesystem>
#include <functional>
#include <string>

inline constexpr int maximumFreeNameTries = 1000;

// What takeFreeName found.
struct FreeName {
    std::filesystem::path path;  // the name taken; empty when none was
    int error = 0;               // the errno of the try that failed other than by a taken name, else 0
    bool exhausted = false;      // every name up to "-1000" was taken
};

// Tries each name in turn with take, which makes the file under it atomically (an exclusive create, a rename
// that never replaces) and returns 0 when it did, EEXIST when the name is taken, or another errno to give up.
FreeName takeFreeName(const std::string& before, const std::string& after,
                      const std::function<int(const std::filesystem::path&)>& take);

// The name of the n-th try (n from 1).
std::string freeNameCandidate(const std::string& before, const std::string& after, int n);
