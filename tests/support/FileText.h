// A test's files read and written whole, as bytes.
#pragma once

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// Every byte of the file; empty when it cannot be read. A read that fails midway (a process's file under /proc
// once the process is gone) is no read either: the stream's buffer reports it by throwing.
inline std::string readWholeFile(const std::filesystem::path& path)
{
    try {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    } catch (const std::exception&) {
        return {};
    }
}

// Replaces the file's bytes with these.
inline void writeWholeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace test_support
