// Test fixtures shared by the foundation tests: a temporary directory tree and captured console output.
#pragma once

#include "TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace foundation_test {

// A fresh directory of the test's own, removed with everything in it on destruction.
using test_support::TemporaryDirectory;

// Redirects std::cout into a string for the lifetime of the object.
class CapturedOutput {
public:
    CapturedOutput() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CapturedOutput() { std::cout.rdbuf(previous_); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() const { return buffer_.str(); }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::istringstream stream(buffer_.str());
        for (std::string line; std::getline(stream, line);) {
            result.push_back(line);
        }
        return result;
    }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

// A diagnostic line without its " (in <file> at line #<n>)" tail, which moves with every edit of the source.
inline std::string withoutSourceTail(const std::string& line)
{
    const auto tail = line.rfind(" (in ");
    return tail == std::string::npos ? line : line.substr(0, tail);
}

}  // namespace foundation_test
