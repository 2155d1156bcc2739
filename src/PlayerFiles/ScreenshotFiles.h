// The player's screenshots (F12): the frame's pixels as PNG, under a new name of the date and time in the
// pictures folder, encoded and written on a thread of their own so that the frames go on meanwhile.
#pragma once

#include "FramePixels.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// "taldor-2026-12-17-22-41-05": the screenshot's name without its extension, for the local time given.
std::string screenshotStem(const std::tm& local);

// A file made new for a screenshot: its descriptor (open for writing) and name, or the reason none was made.
struct NewFile {
    int fd = -1;
    std::filesystem::path path;
    std::string problem;
};

// Creates "<stem>.<extension>" in folder, or "<stem>-2.<extension>", "-3" ... when taken (O_EXCL: never over a
// file that is there, even one made a moment before by another program).
NewFile createNewFile(const std::filesystem::path& folder, const std::string& stem, const std::string& extension);

// The frame as a PNG file's bytes, red, green and blue (the fourth byte of each pixel dropped). Empty when the
// encoder failed.
std::vector<uint8_t> encodePng(const FramePixels& frame);

// One screenshot done: where it went, or why it did not.
struct ScreenshotResult {
    std::filesystem::path path;  // the file written (empty when none)
    std::string failure;         // "" when written
};

// Encodes and writes screenshots on a thread of its own, in the order given. The folder is chosen once, at the
// first screenshot, by chooseFolder (on that thread: it may run a program); a data folder chosen there is made
// when missing.
class ScreenshotSaver {
public:
    using FolderChoice = std::function<std::filesystem::path()>;
    // By default the pictures folder (choosePicturesDirectory, with xdg-user-dir's answer).
    explicit ScreenshotSaver(FolderChoice chooseFolder = {});
    // Finishes the screenshots given, then ends the thread.
    ~ScreenshotSaver();
    ScreenshotSaver(const ScreenshotSaver&) = delete;
    ScreenshotSaver& operator=(const ScreenshotSaver&) = delete;

    // Hands a frame over, with the wall-clock time it was taken at (its name).
    void save(FramePixels frame, std::chrono::system_clock::time_point taken);
    // The screenshots finished since the last call, oldest first.
    std::vector<ScreenshotResult> takeResults();
    // Waits until every screenshot given so far is finished.
    void waitUntilDone();

private:
    struct Job {
        FramePixels frame;
        std::chrono::system_clock::time_point taken;
    };
    void work();
    ScreenshotResult write(const Job& job);

    FolderChoice chooseFolder_;
    std::filesystem::path folder_;
    bool folderChosen_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<ScreenshotResult> results_;
    std::size_t busy_ = 0;  // jobs taken from the queue and not finished
    bool ending_ = false;
    std::thread thread_;  // last: starts when everything above is made
};
