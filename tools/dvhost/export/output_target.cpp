#include "tools/dvhost/export/output_target.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

bool CheckOutputTarget(const std::string& path, std::string* error) {
    if (path.empty()) {
        *error = "the output path is empty";
        return false;
    }
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;  // a new name; a missing folder is found on creation
        *error = "cannot look at the output " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISREG(info.st_mode)) return true;
    *error = "the output " + path + " is " + KindOf(info.st_mode) +
             "; the export writes only to a regular file or a new name";
    return false;
}
