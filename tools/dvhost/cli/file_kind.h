// What a path names, in the words dvhost's refusals use: "a folder", "a FIFO", ...
#pragma once

#include <sys/types.h>

// The kind of file `mode` (an lstat or stat st_mode) describes; "not a regular file" for a
// kind without a name of its own.
const char* FileKindInWords(mode_t mode);
