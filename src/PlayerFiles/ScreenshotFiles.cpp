// The player's screenshots: PNG files under new names, written on a thread of their own.
#include "ScreenshotFiles.h"

#include "FileAccess.h"
#include "FreeName.h"
#include "PlayerFolders.h"

#include <fcntl.h>
#include <unistd.h>

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <new>

namespace fs = std::filesystem;

namespace {

fs::path picturesFolder()
{
    return choosePicturesDirectory(PicturesChoice{askPicturesDirectory(), homeDirectory(), playerDataDirectory()});
}

// libpng's failures end in a jump back to the encoder, which then reports the frame as not encoded: a failed
// allocation is one of them, never the end of the game.
[[noreturn]] void pngFailed(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Appends the encoder's bytes to the vector it was given; a failed allocation is the encoder's failure.
void appendPngBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        bytes->insert(bytes->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    if (!appended) png_error(png, "out of memory for the encoded bytes");
}

void flushNothing(png_structp /*png*/) {}

// The rows of 8-bit RGB pixels as a PNG file's bytes appended to out; false when libpng failed (out is then
// incomplete). Nothing here needs a destructor: libpng's failure jumps back over these frames.
bool writePng(std::vector<uint8_t>* out, const uint8_t* rgb, png_uint_32 width, png_uint_32 height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPngBytes, flushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes every byte to fd; "" or the reason.
std::string writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errnoReason(errno);
        if (written == 0) return "the file took no more bytes";
        done += static_cast<std::size_t>(written);
    }
    return {};
}

}  // namespace

std::string screenshotStem(const std::tm& local)
{
    char text[64];
    std::strftime(text, sizeof text, "taldor-%Y-%m-%d-%H-%M-%S", &local);
    return text;
}

NewFile createNewFile(const fs::path& folder, const std::string& stem, const std::string& extension)
{
    NewFile file;
    const FreeName name = takeFreeName((folder / stem).string(), "." + extension, [&file](const fs::path& path) {
        file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return file.fd >= 0 ? 0 : errno;
    });
    if (!name.path.empty()) {
        file.path = name.path;
    } else if (name.exhausted) {
        file.problem =
            "every name up to '" + freeNameCandidate(stem, "." + extension, maximumFreeNameTries) + "' is taken";
    } else {
        file.problem = errnoReason(name.error);
    }
    return file;
}

std::vector<uint8_t> encodePng(const FramePixels& frame)
{
    if (frame.width <= 0 || frame.height <= 0) return {};
    const auto width = static_cast<std::size_t>(frame.width);
    const auto height = static_cast<std::size_t>(frame.height);
    if (frame.rowPitch < width * 4 || frame.bytes.size() < frame.rowPitch * (height - 1) + width * 4) return {};
    const std::size_t red = frame.blueFirst ? 2 : 0;
    const std::size_t blue = frame.blueFirst ? 0 : 2;
    try {
        std::vector<uint8_t> rgb(width * height * 3);
        for (std::size_t y = 0; y < height; ++y) {
            const uint8_t* row = frame.bytes.data() + y * frame.rowPitch;
            uint8_t* out = rgb.data() + y * width * 3;
            for (std::size_t x = 0; x < width; ++x) {
                out[x * 3] = row[x * 4 + red];
                out[x * 3 + 1] = row[x * 4 + 1];
                out[x * 3 + 2] = row[x * 4 + blue];
            }
        }
        std::vector<uint8_t> png;
        if (!writePng(&png, rgb.data(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height))) return {};
        return png;
    } catch (const std::bad_alloc&) {
        // No memory for the picture's copy: the frame is not encoded, and the game plays on.
        return {};
    }
}

ScreenshotSaver::ScreenshotSaver(FolderChoice chooseFolder)
    : chooseFolder_(chooseFolder ? std::move(chooseFolder) : FolderChoice(picturesFolder)), thread_([this] { work(); })
{}

ScreenshotSaver::~ScreenshotSaver()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ScreenshotSaver::save(FramePixels frame, std::chrono::system_clock::time_point taken)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(frame), taken});
    }
    changed_.notify_all();
}

std::vector<ScreenshotResult> ScreenshotSaver::takeResults()
{
    const std::lock_guard lock(mutex_);
    std::vector<ScreenshotResult> results;
    results.swap(results_);
    return results;
}

void ScreenshotSaver::waitUntilDone()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

void ScreenshotSaver::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // ending, and nothing left to write
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        ScreenshotResult result = write(job);
        lock.lock();
        results_.push_back(std::move(result));
        --busy_;
        changed_.notify_all();
    }
}

ScreenshotResult ScreenshotSaver::write(const Job& job)
{
    ScreenshotResult result;
    if (!folderChosen_) {
        folder_ = chooseFolder_();
        folderChosen_ = true;
    }
    if (std::string problem = makeFolders(folder_); !problem.empty()) {
        result.failure = "the folder '" + folder_.string() + "' cannot be made (" + problem + ")";
        return result;
    }
    const std::vector<uint8_t> png = encodePng(job.frame);
    if (png.empty()) {
        result.failure = "the frame could not be encoded";
        return result;
    }
    const std::time_t taken = std::chrono::system_clock::to_time_t(job.taken);
    std::tm local{};
    ::localtime_r(&taken, &local);
    NewFile file = createNewFile(folder_, screenshotStem(local), "png");
    if (file.fd < 0) {
        result.failure = "no new file in '" + folder_.string() + "' (" + file.problem + ")";
        return result;
    }
    std::string failure = writeAll(file.fd, png);
    if (failure.empty() && ::fsync(file.fd) != 0) failure = errnoReason(errno);
    if (::close(file.fd) != 0 && failure.empty()) failure = errnoReason(errno);
    if (!failure.empty()) {
        // No partial picture is left under the name.
        ::unlink(file.path.c_str());
        result.failure = "'" + file.path.string() + "': " + failure;
        return result;
    }
    result.path = file.path;
    return result;
}
