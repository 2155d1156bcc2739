// One name, one file: outputs checked against each other, the run's inputs and the files the game keeps.
#include "OutputNames.h"

#include "ConsoleText.h"
#include "FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// What makes two names one file.
struct Identity {
    enum class Kind { file, name, path };
    Kind kind = Kind::path;
    FileIdentity file;  // file: the file itself; name: its folder
    std::string name;   // name: the last part of the name; path: the whole name, made absolute
    bool operator==(const Identity&) const = default;
};

// The name a chain of symbolic links ends at (path itself when it is no link): a link to a file that does not
// exist yet is written through, so it is that file. A loop, or a chain longer than the system follows, ends
// where it was given up.
fs::path endOfLinks(fs::path path)
{
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) break;
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// Empty for a name that is written in place whatever else names it (a device, a pipe).
std::optional<Identity> identityOf(const std::string& given)
{
    Identity identity;
    const fs::path path = endOfLinks(given);
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0) {
        if (!S_ISREG(file.st_mode)) return std::nullopt;
        identity.kind = Identity::Kind::file;
        identity.file = FileIdentity{file.st_dev, file.st_ino};
        return identity;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    struct stat folderStatus {};
    if (path.has_filename() && ::stat(folder.c_str(), &folderStatus) == 0) {
        identity.kind = Identity::Kind::name;
        identity.file = FileIdentity{folderStatus.st_dev, folderStatus.st_ino};
        identity.name = path.filename().string();
        return identity;
    }
    // No folder to know it by (it is not there yet): the name itself, made absolute.
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    identity.name = (error ? path : full).lexically_normal().string();
    return identity;
}

// The folder a written name lands in, known as a name not yet there is (see identityOf).
Identity folderIdentityOf(const fs::path& folder)
{
    Identity identity;
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        identity.kind = Identity::Kind::file;
        identity.file = FileIdentity{status.st_dev, status.st_ino};
        return identity;
    }
    std::error_code error;
    const fs::path full = fs::absolute(folder, error);
    identity.name = (error ? folder : full).lexically_normal().string();
    if (identity.name.size() > 1 && identity.name.back() == '/') identity.name.pop_back();
    return identity;
}

Identity outputFolderOf(const std::string& given)
{
    const fs::path path = endOfLinks(given);
    return folderIdentityOf(path.has_parent_path() ? path.parent_path() : fs::path("."));
}

std::string sameFile(const NamedFile& output, const std::string& what, const std::string& path)
{
    return output.option + " '" + printableText(output.value) + "' names the same file as " + what + " '" +
           printableText(path) + "'";
}

// The game's own program, as the system runs it.
std::optional<Identity> programIdentity(std::string& path)
{
    struct stat file {};
    if (::stat("/proc/self/exe", &file) != 0) return std::nullopt;
    std::error_code error;
    path = fs::read_symlink("/proc/self/exe", error).string();
    if (error) path = "/proc/self/exe";
    return Identity{Identity::Kind::file, FileIdentity{file.st_dev, file.st_ino}, {}};
}

// Whether a name not there (yet) lies in the folder of the process's own descriptors (/proc/self/fd, /dev/fd,
// /proc/thread-self/fd): a descriptor not open now would be one the game opens itself later (its X server's
// socket, a pipe of its own), and an output must never land on one of those.
bool namesADescriptorNotOpen(const std::string& given, const Identity& identity)
{
    // An open descriptor's name leads somewhere (a pipe's or a socket's name, too, though its link reads as none).
    struct stat open {};
    if (identity.kind != Identity::Kind::name || ::stat(given.c_str(), &open) == 0) return false;
    for (const char* folder : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat status {};
        if (::stat(folder, &status) == 0 && identity.file == FileIdentity{status.st_dev, status.st_ino}) return true;
    }
    return false;
}

}  // namespace

std::string findSharedFile(const std::vector<NamedFile>& files, const std::vector<KeptFile>& kept)
{
    std::vector<std::optional<Identity>> identities;
    identities.reserve(files.size());
    for (const NamedFile& file : files) identities.push_back(identityOf(file.path));
    std::vector<std::optional<Identity>> keptIdentities;
    keptIdentities.reserve(kept.size());
    for (const KeptFile& file : kept) {
        keptIdentities.push_back(file.folder ? std::optional<Identity>(folderIdentityOf(file.path))
                                             : identityOf(file.path));
    }
    std::string programPath;
    const std::optional<Identity> program = programIdentity(programPath);

    for (std::size_t later = 0; later < files.size(); ++later) {
        const NamedFile& b = files[later];
        const std::optional<Identity>& identity = identities[later];
        if (!b.written || !identity) continue;
        if (namesADescriptorNotOpen(b.path, *identity)) {
            return b.option + " '" + printableText(b.value) +
                   "' names a descriptor the game was not given: it would be one the game opens for itself";
        }
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (identities[earlier] && *identities[earlier] == *identity) {
                return sameFile(b, files[earlier].option, files[earlier].value);
            }
        }
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (kept[k].folder) {
                if (*keptIdentities[k] == outputFolderOf(b.path)) {
                    return b.option + " '" + printableText(b.value) + "' names a file inside " + kept[k].description +
                           " '" + printableText(kept[k].path) + "'";
                }
                continue;
            }
            if (keptIdentities[k] && *keptIdentities[k] == *identity) {
                return sameFile(b, kept[k].description, kept[k].path);
            }
        }
        if (identity->kind != Identity::Kind::file) continue;
        if (program && *program == *identity) return sameFile(b, "the game's own program", programPath);
        if (const std::optional<std::string> read = readByTheGame(identity->file)) {
            return sameFile(b, "a file the game reads", *read);
        }
    }
    return {};
}
