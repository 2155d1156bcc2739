// The one way the game finds a free name for a file it adds beside others.
#include "FreeName.h"

#include <cerrno>

std::string freeNameCandidate(const std::string& before, const std::string& after, int n)
{
    return before + (n == 1 ? std::string() : "-" + std::to_string(n)) + after;
}

FreeName takeFreeName(const std::string& before, const std::string& after,
                      const std::function<int(const std::filesystem::path&)>& take)
{
    FreeName found;
    for (int n = 1; n <= maximumFreeNameTries; ++n) {
        const std::filesystem::path path = freeNameCandidate(before, after, n);
        const int error = take(path);
        if (error == 0) {
            found.path = path;
            return found;
        }
        if (error != EEXIST) {
            found.error = error;
            return found;
        }
    }
    found.exhausted = true;
    return found;
}
