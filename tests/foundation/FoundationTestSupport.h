// Test fixtures shared by the foundation tests: a temporary directory tree and captured console output.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace foundation_test {

// A fresh directory under the system temp directory, removed with everything in it on destruction.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "taldor-foundation-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return root_; }

    // Writes the bytes to root/relative, creating the parent directories; returns the full path.
    std::filesystem::path writeFile(const std::filesystem::path& relative, const std::string& contents = "x\n") const
    {
        const std::filesystem::path full = root_ / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }

    std::filesystem::path makeDirectory(const std::filesystem::path& relative) const
    {
        const std::filesystem::path full = root_ / relative;
        std::filesystem::create_directories(full);
        return full;
    }

private:
    std::filesystem::path root_;
};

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
