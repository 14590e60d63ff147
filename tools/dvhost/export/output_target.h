// The export's output path as the host accepts it: a regular file, which the export replaces,
// a new name in an existing folder, or a symbolic link to a regular file, whose target is
// replaced. Anything else (a device, a FIFO, a folder, a link to one of them or to nothing)
// would be deleted or written through by the plug-in, so it is refused before anything is
// opened.
#pragma once

#include <sys/types.h>

#include <string>

struct OutputTarget {
    std::string path;     // the file the export replaces: `output`, or the link's target
    bool exists = false;  // a regular file is there now
    mode_t mode = 0;      // its permissions
    uid_t owner = 0;
    gid_t group = 0;
};

// False with `error` set (naming the path and what it is) when `output` may not be written.
bool ResolveOutputTarget(const std::string& output, OutputTarget* target, std::string* error);
// As ResolveOutputTarget, for a path that must not be a link.
bool CheckOutputTarget(const std::string& path, std::string* error);
