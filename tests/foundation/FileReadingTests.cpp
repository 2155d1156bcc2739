// The one way the game opens a file it reads, and every reader through it: a FIFO without a writer, a folder, an
// endless device and a file beyond the reader's bound are refused at once (never a wait, never an endless read),
// and what is said names the file. A regular file is read through the descriptor that was checked, and is
// remembered by its identity.
#include "BestTimesFile.h"
#include "DdsReader.h"
#include "FileAccess.h"
#include "FoundationTestSupport.h"
#include "Log.h"
#include "ModelImport.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using foundation_test::CapturedOutput;
using foundation_test::TemporaryDirectory;

// Far beyond any refusal (microseconds): a reader still busy then waits on its file, and the test says so.
constexpr std::chrono::seconds readerDeadline{20};

// Runs read on a thread of its own; a read still going at the deadline fails the test loudly. A reader held in an
// open of the FIFO is then let go (a writer opens and closes it), so that the test ends; one reading an endless
// device cannot be, and the test program ends there.
template <typename Result>
Result withinDeadline(const std::function<Result()>& read, const fs::path& fifo)
{
    std::packaged_task<Result()> task(read);
    std::future<Result> done = task.get_future();
    std::thread reader(std::move(task));
    if (done.wait_for(readerDeadline) != std::future_status::ready) {
        ADD_FAILURE() << "the reader still waits on its file after " << readerDeadline.count() << " s";
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        if (done.wait_for(readerDeadline) != std::future_status::ready) {
            std::cerr << "the reader never came back: the test program ends here\n";
            std::_Exit(1);
        }
    }
    reader.join();
    return done.get();
}

// What is under the name a reader is given.
struct Entry {
    const char* name;
    std::function<fs::path(const TemporaryDirectory&, std::uint64_t bound)> make;
};

const std::vector<Entry>& entries()
{
    static const std::vector<Entry> all = {
        {"a FIFO without a writer",
         [](const TemporaryDirectory& tree, std::uint64_t) {
             const fs::path path = tree.path() / "fifo";
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         }},
        {"a folder", [](const TemporaryDirectory& tree, std::uint64_t) { return tree.makeDirectory("folder"); }},
        {"an endless device", [](const TemporaryDirectory&, std::uint64_t) { return fs::path("/dev/zero"); }},
        {"a file beyond the bound",
         [](const TemporaryDirectory& tree, std::uint64_t bound) {
             // Sparse: the size is the point, not the bytes.
             const fs::path path = tree.writeFile("large", "");
             fs::resize_file(path, bound + 1);
             return path;
         }},
    };
    return all;
}

TEST(OpenForReading, RefusesWhatIsNoRegularFileOfASaneSizeWithoutWaitingAndNamesIt)
{
    const TemporaryDirectory tree;
    const std::vector<std::string> reasons = {"it is a FIFO, not a regular file", "it is a folder, not a regular file",
                                              "it is a character device, not a regular file",
                                              "it is larger than 1000 bytes"};
    for (std::size_t i = 0; i < entries().size(); ++i) {
        const Entry& entry = entries()[i];
        SCOPED_TRACE(entry.name);
        const fs::path path = entry.make(tree, 1000);
        const ReadableFile file = withinDeadline<ReadableFile>(
            [&path] { return openForReading(path.string(), "The test file", 1000); }, tree.path() / "fifo");
        EXPECT_FALSE(file.isOpen());
        EXPECT_FALSE(file.missing());
        EXPECT_EQ(file.refusal(), "The test file '" + path.string() + "' cannot be read: " + reasons[i]);
    }
    const ReadableFile missing = openForReading((tree.path() / "none").string(), "The test file", 1000);
    EXPECT_TRUE(missing.missing());
    EXPECT_EQ(missing.reason(), "No such file or directory");
}

// The bytes come through the descriptor checked: a file put under the name afterwards is not the one read, and
// every file opened is remembered by its device and inode, however it was named.
TEST(OpenForReading, ReadsTheFileItCheckedAndRemembersIt)
{
    const TemporaryDirectory tree;
    const fs::path path = tree.writeFile("read.txt", "the checked file\n");
    ReadableFile file = openForReading(path.string(), "The test file", 1000);
    ASSERT_TRUE(file.isOpen()) << file.refusal();
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(file.readAll().value_or("nothing"), "the checked file\n");
    EXPECT_EQ(file.size(), 17u);
    EXPECT_TRUE(wasReadSoFar(file.identity()));
    struct stat other {};
    ASSERT_EQ(::stat(tree.writeFile("unread.txt").c_str(), &other), 0);
    EXPECT_FALSE(wasReadSoFar(FileIdentity{other.st_dev, other.st_ino}));
    const std::vector<ReadFileRecord> read = filesReadSoFar();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().path, path.string());
}

// Each reader of the game's files, given what is no file of its kind: it comes back at once, with the file named.
TEST(FileReaders, NoneWaitsOnWhatIsNoRegularFileAndEachNamesIt)
{
    struct Reader {
        const char* name;
        std::uint64_t bound;                               // the reader's own bound on a file's size
        std::function<std::string(const fs::path&)> read;  // what the reader said of the file
        const char* kind = nullptr;  // the name its refusal line gives the file, when it tells the refusal itself
    };
    const std::vector<Reader> readers = {
        {"settings", maxSettingsFileBytes,
         [](const fs::path& path) {
             CapturedOutput output;
             EXPECT_LT(SettingsFile::atPath(path.string()).parseStatus(), 0);
             return output.text();
         }},
        {"texture", std::uint64_t(3) << 30,
         [](const fs::path& path) {
             std::string refusal;
             EXPECT_FALSE(dds::loadDdsFile(path.string(), &refusal).has_value());
             return refusal;
         },
         "The texture file"},
        {"model", std::uint64_t{256} << 20,
         [](const fs::path& path) {
             CapturedOutput output;
             EXPECT_THROW(importModelGeometry(path.string()), taldor_log::FatalError);
             return output.text();
         },
         "The model file"},
        {"best times", maximumBestTimesBytes,
         [](const fs::path& path) {
             CapturedOutput output;
             const BestTimesLoad load = loadBestTimes(path);
             EXPECT_TRUE(load.table.entries().empty());
             return output.text();
         }},
    };
    for (const Reader& reader : readers) {
        for (const Entry& entry : entries()) {
            SCOPED_TRACE(std::string(reader.name) + ", " + entry.name);
            const TemporaryDirectory tree;
            const fs::path path = entry.make(tree, reader.bound);
            const std::string said =
                withinDeadline<std::string>([&] { return reader.read(path); }, tree.path() / "fifo");
            EXPECT_NE(said.find(path.string()), std::string::npos) << said;
            // Why, too: not merely that the file would not do.
            if (reader.kind != nullptr) {
                EXPECT_NE(said.find(std::string(reader.kind) + " '" + path.string() + "' cannot be read: "),
                          std::string::npos)
                    << said;
            }
        }
    }
}

}  // namespace
