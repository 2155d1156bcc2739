// Checks of the scripted and measured run options; nothing here opens a window.
#include "RunOptions.h"

#include "ConsoleText.h"
#include "FileAccess.h"
#include "Log.h"
#include "OutputNames.h"
#include "PathUtils.h"
#include "SettingsFile.h"
#include "StopSignalWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <streambuf>

namespace {

// A plain decimal whole number within [low, high]: no sign, no spaces, no fraction, no unit.
template <typename Integer>
bool parseWholeNumber(const std::string& text, Integer low, Integer high, Integer& value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && value >= low && value <= high;
}

// A script that is a pipe or a device, read for its check: every read waits through the stop-signal watch, so
// that a writer that never comes or never ends holds the game only until a stop signal (the stream then ends).
class WaitingReadBuffer final : public std::streambuf {
public:
    // Opens path without waiting for a writer; open() tells whether that worked.
    explicit WaitingReadBuffer(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {}
    ~WaitingReadBuffer() override
    {
        if (fd_ >= 0) ::close(fd_);
    }
    WaitingReadBuffer(const WaitingReadBuffer&) = delete;
    WaitingReadBuffer& operator=(const WaitingReadBuffer&) = delete;

    bool open() const { return fd_ >= 0; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // The end of the stream, a read error or a stop signal: the script ends here.
        const ssize_t count = stop_signal_watch::readWhenReady(fd_, bytes_, sizeof bytes_);
        if (count <= 0) return traits_type::eof();
        setg(bytes_, bytes_, bytes_ + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    int fd_;
    char bytes_[4096];
};

// An output file must be creatable: a non-empty name whose directory exists. path: the file written for the
// option's value (the screenshot adds ".ppm").
std::string checkOutputPath(const char* option, const std::string& value, const std::string& path)
{
    if (value.empty()) return std::string(option) + " needs a file name";
    const std::string named = std::string(option) + " '" + printableText(value) + "'";
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!parent.empty() && !std::filesystem::is_directory(parent, error)) {
        const std::string directory = ": the directory '" + printableText(parent.string()) + "'";
        // A folder on the way without search permission (or another fault of the system) is named as it is.
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
            return named + directory + " cannot be read (" + error.message() + ")";
        }
        return named + directory + " does not exist";
    }
    if (std::filesystem::is_directory(path, error)) {
        return named + (path == value ? "" : ": '" + printableText(path) + "'") + " is a directory";
    }
    // A last part longer than the folder's file system takes could never be made: told now, not after the run.
    const std::string last = std::filesystem::path(path).filename().string();
    const long limit = ::pathconf(parent.empty() ? "." : parent.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
    if (last.size() > nameMax) {
        return named + ": the name '" + printableText(last) + "' is longer than the " + std::to_string(nameMax) +
               " bytes a file name may have";
    }
    return {};
}

std::string checkOutputPath(const char* option, const std::string& path)
{
    return checkOutputPath(option, path, path);
}

// Every regular file below one of the game's asset folders (links to files included), under the given description:
// the game's own files, a fixed few.
void addFilesBelow(const std::filesystem::path& folder, const char* description, std::vector<NamedFile>& files)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_regular_file(ignored)) {
            const std::string path = entry->path().string();
            files.push_back({description, path, path, false});
        }
    }
}

// Every file the run reads or writes, inputs first, in the order a refusal names them.
std::vector<NamedFile> namedFiles(const CommandLineOptions& options, const RunOptions& run)
{
    std::vector<NamedFile> files;
    for (const std::filesystem::path& folder : assetDirectories()) addFilesBelow(folder, "the game's file", files);
    if (run.scripted) files.push_back({"--input_script", options.inputScriptPath, options.inputScriptPath, false});
    if (options.initCamera) {
        files.push_back(
            {"--init_camera", options.initCameraFilepath, SettingsFile::lookUp(options.initCameraFilepath), false});
    }
    if (options.initRenderer) {
        files.push_back({"--init_renderer", options.initRendererFilepath,
                         SettingsFile::lookUp(options.initRendererFilepath), false});
    }
    if (run.headless) files.push_back({"--filename", run.screenshotName, run.screenshotName + ".ppm", true});
    if (!run.stateReportPath.empty()) {
        files.push_back({"--state_report", run.stateReportPath, run.stateReportPath, true});
    }
    if (!run.benchmarkCsvPath.empty()) {
        files.push_back({"--benchmark_csv", run.benchmarkCsvPath, run.benchmarkCsvPath, true});
    }
    if (!run.recordInputPath.empty()) {
        files.push_back({"--record_input", run.recordInputPath, run.recordInputPath, true});
    }
    // A settings file that no lookup finds is not read: nothing to compare.
    std::erase_if(files, [](const NamedFile& file) { return file.path.empty(); });
    return files;
}

}  // namespace

std::string checkRunOptions(const CommandLineOptions& options, RunOptions& run, const std::vector<KeptFile>& kept)
{
    run.headless = options.runHeadless;
    if (options.setFilename && !options.filename.empty()) run.screenshotName = options.filename;
    // Checked like the other outputs, and only where it is written.
    if (run.headless) {
        if (std::string problem = checkOutputPath("--filename", run.screenshotName, run.screenshotName + ".ppm");
            !problem.empty()) {
            return problem;
        }
    }
    if (options.setFrames) {
        int64_t frames = 0;
        if (!parseWholeNumber<int64_t>(options.frames, 1, maximumFrames, frames)) {
            return "--frames '" + printableText(options.frames) + "' is not a whole number from 1 to " +
                   std::to_string(maximumFrames);
        }
        run.frames = frames;
    }
    if (options.setFixedFrameTime) {
        int32_t ms = 0;
        if (!parseWholeNumber<int32_t>(options.fixedFrameTime, 0, maximumFixedFrameTimeMs, ms)) {
            return "--fixed_frame_time '" + printableText(options.fixedFrameTime) +
                   "' is not a whole number of milliseconds from 0 to " + std::to_string(maximumFixedFrameTimeMs);
        }
        run.fixedFrameTimeMs = ms;
    }
    if (options.setInputScript) {
        const std::string& path = options.inputScriptPath;
        // A regular file of any length (a recorded session of hours) is checked here line by line and read again
        // as a stream while it plays, in bounded memory; a device or a pipe can be read once only, and is read
        // whole here, up to maximumScriptBytes, without ever waiting beyond a stop signal. The open itself never
        // waits.
        ReadableFile file = openForReading(path, "--input_script", UINT64_MAX);
        std::error_code error;
        const bool regular = file.isOpen();
        const bool stream = !regular && file.refusalKind() == ReadRefusal::notRegularFile &&
                            !std::filesystem::is_directory(path, error);
        std::optional<WaitingReadBuffer> waiting;
        if (stream) waiting.emplace(path);
        if (!regular && (!stream || !waiting->open())) {
            return "--input_script '" + printableText(path) + "' cannot be read";
        }
        const std::string named = "--input_script '" + printableText(path) + "' ";
        InputScriptParse parse;
        if (regular) {
            FileReadBuffer bytes(file);
            std::istream text(&bytes);
            InputScriptReader reader(text);
            for (ScriptEvent event; reader.next(event);) {
            }
            parse.errorLine = reader.errorLine();
            parse.error = reader.error();
            parse.cutShort = reader.ok() && reader.cutShort();
            parse.lastWholeFrame = reader.lastWholeFrame();
            run.scriptPath = path;
        } else {
            std::istream text(&*waiting);
            parse = parseInputScript(text);
            // Stopped before the script was whole: what came of it means nothing, and the caller ends the run.
            if (stop_signal_watch::noted() != 0) return {};
        }
        if (!parse.ok()) {
            if (parse.errorLine == 0) return named + parse.error;
            return named + "line " + std::to_string(parse.errorLine) + ": " + parse.error;
        }
        if (parse.cutShort) {
            // Replayable as far as it goes, but a replay past its end is no longer the session recorded.
            logWarning(named << "is a recording cut short (its end line is missing): "
                             << (parse.lastWholeFrame > 0
                                     ? "its last whole frame is " + std::to_string(parse.lastWholeFrame)
                                     : std::string("it holds no whole frame")));
        }
        run.scripted = true;
        run.script = std::move(parse.events);
    }
    if (options.setStateReport) {
        if (std::string problem = checkOutputPath("--state_report", options.stateReportPath); !problem.empty()) {
            return problem;
        }
        run.stateReportPath = options.stateReportPath;
    }
    if (options.setBenchmarkCsv) {
        if (std::string problem = checkOutputPath("--benchmark_csv", options.benchmarkCsvPath); !problem.empty()) {
            return problem;
        }
        run.benchmarkCsvPath = options.benchmarkCsvPath;
    }
    if (options.setRecordInput) {
        if (std::string problem = checkOutputPath("--record_input", options.recordInputPath); !problem.empty()) {
            return problem;
        }
        // A replayed session would record the script back, not what a player did.
        if (options.setInputScript) {
            return "--record_input '" + printableText(options.recordInputPath) +
                   "' cannot be combined with --input_script";
        }
        run.recordInputPath = options.recordInputPath;
    }
    run.benchmark = options.benchmark;
    run.paceToSound = options.paceToSound;
    if (options.setFrontEnd) {
        const std::string& screen = options.frontEndScreen;
        if (screen == "ready") {
            run.frontEnd = MeasuredScreen::ready;
        } else if (screen == "menu") {
            run.frontEnd = MeasuredScreen::menu;
        } else if (screen == "playing") {
            run.frontEnd = MeasuredScreen::playing;
        } else {
            return "--front_end '" + printableText(screen) + "' is not ready, menu or playing";
        }
        // Only a measurement holds a screen: a player's run has the front end to itself.
        if (!run.benchmark && run.benchmarkCsvPath.empty()) {
            return "--front_end '" + printableText(screen) + "' needs --benchmark or --benchmark_csv";
        }
    }
    run.lastFrame = frameLimit(options, run);
    // Two options naming one file would have the run overwrite its own input or one of its outputs.
    return findSharedFile(namedFiles(options, run), kept);
}

bool keepsBestTimes(const RunOptions& run)
{
    return !run.headless && !run.scripted && !run.benchmark && run.benchmarkCsvPath.empty() && !run.fixedFrameTimeMs;
}

int64_t frameLimit(const CommandLineOptions& options, const RunOptions& run)
{
    if (run.frames) return *run.frames;
    return options.runHeadless ? 1 : 0;
}
