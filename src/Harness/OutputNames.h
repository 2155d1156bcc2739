// One name, one file: the files a run writes must differ from each other, from every file it reads and from every
// file the game keeps, checked before the window opens so that nothing is overwritten by the run itself.
#pragma once

#include <string>
#include <vector>

// A file a run reads or writes, under the option that names it.
struct NamedFile {
    std::string option;  // "--state_report"
    std::string value;   // the option's value as given
    std::string path;    // the file read or written (the screenshot's "<value>.ppm", a settings file's lookup)
    bool written = false;
};

// A file the game keeps or reads whatever the options say, which no output may be: the player's best times, the
// player's settings files. It need not exist yet.
struct KeptFile {
    std::string description;  // "the player's best times"
    std::string path;
    // A folder the game fills with files of its own as it runs (its cache), under names no option foretells: no
    // output may be written inside it, whatever its name.
    bool folder = false;
};

// The refusal of the first written file that is the same file as a file named before it in the list, one of the
// kept files, a file the game has read so far (FileAccess.h: by its device and inode) or the game's own program
// (/proc/self/exe); empty when every written file is a file of its own. An existing file is known by its device
// and inode (so a hard link, a symbolic link or a bind mount of its folder is the same file); a name not yet
// there by its folder's device and inode and its last part, after following the links of the name itself (a
// link to a missing file is written through: it is that file). A name that exists and is neither a regular file
// nor missing (a device such as /dev/null, a pipe) is written in place and can take several outputs: it is
// never refused. An output inside a kept folder (its folder that folder by device and inode, or by name while
// it is not there yet) is refused as well, and so is a descriptor of the process's (/proc/self/fd/N, /dev/fd/N)
// that is not open at the check: the game would open it for itself later. The cost does not depend on what else is in any folder: nothing is listed.
std::string findSharedFile(const std::vector<NamedFile>& files, const std::vector<KeptFile>& kept = {});
