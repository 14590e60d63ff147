/*
 * Decides which file an output path stands for before anything is opened, using file status alone.
 * ResolveOutputTarget follows a symbolic link to its regular file and records that file's mode and
 * ownership; CheckOutputTarget runs the same resolution but refuses a path that turned out to be a
 * link.
 */
#include "tools/dvhost/export/output_target.h"

#include "tools/dvhost/cli/file_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string NotWritable(const std::string& path, const std::string& kind) {
    return "the output " + path + " is " + kind + "; the export writes only to a regular file or a new name";
}

void Take(const std::string& path, const struct stat& info, OutputTarget* target) {
    target->path = path;
    target->exists = true;
    target->mode = info.st_mode & 0777;  // no set-id bits on a file made afresh
    target->owner = info.st_uid;
    target->group = info.st_gid;
}

}  // namespace

bool ResolveOutputTarget(const std::string& output, OutputTarget* target, std::string* error) {
    *target = OutputTarget();
    if (output.empty()) {
        *error = "the output path is empty";
        return false;
    }
    struct stat info;
    // lstat reports on a link itself, where stat would follow it and a link to nothing would pass
    // for a new name.
    if (lstat(output.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            *error = "cannot look at the output " + output + ": " + std::strerror(errno);
            return false;
        }
        target->path = output;  // a new name; a missing folder is found on creation
        return true;
    }
    if (S_ISREG(info.st_mode)) {
        Take(output, info, target);
        return true;
    }
    if (!S_ISLNK(info.st_mode)) {
        *error = NotWritable(output, FileKindInWords(info.st_mode));
        return false;
    }
    // The link stays; the file it names is what the user means by the output.
    char resolved[PATH_MAX];
    struct stat named;
    // realpath fails when the link's target is missing, so that case ends here and not as a new
    // file.
    if (!realpath(output.c_str(), resolved) || stat(resolved, &named) != 0) {
        *error = NotWritable(output, "a symbolic link to nothing");
        return false;
    }
    if (!S_ISREG(named.st_mode)) {
        *error = NotWritable(output, std::string("a symbolic link to ") + FileKindInWords(named.st_mode));
        return false;
    }
    Take(resolved, named, target);
    return true;
}

bool CheckOutputTarget(const std::string& path, std::string* error) {
    OutputTarget target;
    if (!ResolveOutputTarget(path, &target, error)) return false;
    // Only the link branch changes the path: if out.avi links to /data/a.avi, target.path is
    // /data/a.avi and the comparison fails.
    if (target.path == path) return true;
    *error = NotWritable(path, "a symbolic link");
    return false;
}
