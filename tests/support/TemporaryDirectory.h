// Test support: a fresh folder of the test's own under the system temp folder, removed with all it holds after.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

// The folder is named after the running test and the process ("taldor_<suite>_<test>_<pid>_XXXXXX"), and mkdtemp
// makes it unique, so neither tests running side by side in several processes nor two folders of one test ever
// share it. Made as a member of a fixture, it lives exactly as long as the test.
class TemporaryDirectory {
public:
    // afterFailure: the files of a failed test stay for a look (their folder is named on the standard error).
    enum class Keep { never, afterFailure };

    explicit TemporaryDirectory(Keep keep = Keep::never) : keep_(keep)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (nameOfTest() + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
        path_ = pattern;
    }
    ~TemporaryDirectory()
    {
        if (keep_ == Keep::afterFailure && testing::Test::HasFailure()) {
            std::cerr << "files of the failed test kept in " << path_.string() << '\n';
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes the bytes to path()/relative, making the folders on the way; returns the full path.
    std::filesystem::path writeFile(const std::filesystem::path& relative, const std::string& contents = "x\n") const
    {
        const std::filesystem::path full = path_ / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << contents;
        return full;
    }

    std::filesystem::path makeDirectory(const std::filesystem::path& relative) const
    {
        const std::filesystem::path full = path_ / relative;
        std::filesystem::create_directories(full);
        return full;
    }

private:
    static std::string nameOfTest()
    {
        std::string test;
        if (const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info()) {
            test = std::string(info->test_suite_name()) + "_" + info->name();
        }
        // Parameterised names hold '/'; long ones are cut well within a file name's limit.
        for (char& c : test) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-') c = '_';
        }
        return "taldor_" + test.substr(0, 120) + (test.empty() ? "" : "_") + std::to_string(::getpid()) + "_";
    }

    Keep keep_;
    std::filesystem::path path_;
};

}  // namespace test_support
