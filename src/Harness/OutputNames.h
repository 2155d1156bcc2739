// One name, one file: the files a run writes must differ from each other and from every file it reads, checked
// before the window opens so that nothing is overwritten by the run itself.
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

// The refusal of the first written file that is the same file as a file named before it in the list (the same
// path, a symbolic or hard link to it, a link to a missing file that another name gives, or a name whose directory
// is a link to the same folder); empty when
// every written file is a file of its own. A name that exists and is neither a regular file nor missing (a device
// such as /dev/null, a pipe) is written in place and can take several outputs: it is never refused.
std::string findSharedFile(const std::vector<NamedFile>& files);
