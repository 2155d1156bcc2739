// One name, one file: outputs checked against each other and against the run's inputs.
#include "OutputNames.h"

#include "ConsoleText.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// What makes two names one file: the device and inode of an existing file, else the full path with every link
// followed, of its directories and of the name itself.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;

    bool operator==(const FileIdentity& other) const
    {
        if (exists != other.exists) return false;
        return exists ? device == other.device && inode == other.inode : path == other.path;
    }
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
std::optional<FileIdentity> identityOf(const std::string& name)
{
    FileIdentity identity;
    struct stat file {};
    const std::string path = endOfLinks(name).string();
    if (::stat(path.c_str(), &file) == 0) {
        if (!S_ISREG(file.st_mode)) return std::nullopt;
        identity.exists = true;
        identity.device = file.st_dev;
        identity.inode = file.st_ino;
        return identity;
    }
    std::error_code error;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
    identity.path = error ? fs::path(path).lexically_normal().string() : full.lexically_normal().string();
    return identity;
}

}  // namespace

std::string findSharedFile(const std::vector<NamedFile>& files)
{
    std::vector<std::optional<FileIdentity>> identities;
    identities.reserve(files.size());
    for (const NamedFile& file : files) identities.push_back(identityOf(file.path));
    for (std::size_t later = 0; later < files.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const NamedFile& a = files[earlier];
            const NamedFile& b = files[later];
            if (!a.written && !b.written) continue;
            if (!identities[earlier] || !identities[later] || !(*identities[earlier] == *identities[later])) continue;
            return b.option + " '" + printableText(b.value) + "' names the same file as " + a.option + " '" +
                   printableText(a.value) + "'";
        }
    }
    return {};
}
