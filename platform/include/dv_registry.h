// Where the platform keeps the registry on Linux, and the controls tests need. Not a Windows
// header.
//
// The HKEY_CLASSES_ROOT tree lives in one text file:
//   $DV_REGISTRY, else $XDG_DATA_HOME/dvsuite/registry, else $HOME/.local/share/dvsuite/registry.
// The path is looked up again on every registry call, so setting DV_REGISTRY takes effect at
// once. The file is read afresh whenever its content changed on disk (another process wrote
// it), every change is written atomically (temporary file in the same folder, fsync, rename),
// and writers are serialised within the process and, through an flock on the file's name with
// ".lock" added, across processes. A name that is a symbolic link is followed: its target is
// read and replaced, the temporary file beside the target. A name that is anything else but a
// regular file (a FIFO, a folder, a device) is refused as below, without being opened for
// long enough to block.
//
// A file that cannot be parsed is never overwritten: it is reported once on standard error,
// reads see an empty tree, and every change fails with ERROR_REGISTRY_CORRUPT until the file is
// repaired or removed.
#pragma once

#include "windows.h"

// Forgets everything cached about the registry file and closes every open key handle other
// than the predefined roots; the next call reads the file named by the environment again.
EXTERN_C DV_PLATFORM_API void DvRegistryReset(void);
// Holds the registry's inter-process lock from BeginUpdate to the matching EndUpdate, so that
// the changes a caller makes in between (a server's whole self-registration) reach other
// processes as one update and none of theirs comes between them. Calls nest; ERROR_SUCCESS or
// why the lock could not be taken.
EXTERN_C DV_PLATFORM_API LONG DvRegistryBeginUpdate(void);
EXTERN_C DV_PLATFORM_API void DvRegistryEndUpdate(void);
// The file the next registry call will use; the pointer is owned by the calling thread and
// valid until it calls this again.
EXTERN_C DV_PLATFORM_API const char* DvRegistryPath(void);
