// Where the game keeps what it saves for the player: the data folder and the pictures folder.
#include "PlayerFolders.h"

#include "ChildProcess.h"
#include "FileAccess.h"
#include "XdgFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// The same folder, also through a link or a different spelling ("/home/a/", "/home/./a").
bool sameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error);
}

}  // namespace

fs::path playerDataDirectory(const std::string& xdgDataHome, const std::string& home)
{
    return xdgGameFolder(xdgDataHome, home, fs::path(".local") / "share");
}

fs::path playerDataDirectory()
{
    return playerDataDirectory(environmentValue("XDG_DATA_HOME"), homeDirectory());
}

std::string makeFolders(const fs::path& folder)
{
    if (folder.empty()) return "no folder (neither XDG_DATA_HOME nor HOME is an absolute path)";
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return errnoReason(errno);
    }
    if (!isFolder(folder)) return "it is not a folder";
    return {};
}

fs::path choosePicturesDirectory(const PicturesChoice& choice)
{
    if (choice.xdgAnswer && fs::path(*choice.xdgAnswer).is_absolute() && isFolder(*choice.xdgAnswer) &&
        !(isFolder(choice.home) && sameFolder(*choice.xdgAnswer, choice.home))) {
        return *choice.xdgAnswer;
    }
    if (!choice.home.empty() && fs::path(choice.home).is_absolute() && isFolder(fs::path(choice.home) / "Pictures")) {
        return fs::path(choice.home) / "Pictures";
    }
    return choice.dataDirectory;
}

std::optional<std::string> askPicturesDirectory()
{
    const ProgramRun run = runProgram({"xdg-user-dir", "PICTURES"}, std::chrono::seconds(1));
    if (!run.finished || run.exitStatus != 0) return std::nullopt;
    std::string answer = run.output.substr(0, run.output.find('\n'));
    if (answer.empty() || answer.front() != '/') return std::nullopt;
    return answer;
}
