// The export's output path as the host accepts it: a regular file, which the compile replaces,
// or a new name in an existing folder. Anything else (a device, a FIFO, a folder, a symbolic
// link) would be deleted or written through by the plug-in, so it is refused before anything
// is opened.
#pragma once

#include <string>

// False with `error` set (naming the path and what it is) when `path` may not be written.
bool CheckOutputTarget(const std::string& path, std::string* error);
