// The platform's own COM classes, in one constant table: each is created without any registry
// entry, as the system's classes are always present on Windows, either inside the platform
// library or by the platform's own in-process server that holds it (a library beside the
// platform's, loaded the first time one of its classes is created, so that a process that never
// creates one never loads what it links). A class that intelligent connection must be able to
// find carries the entry the filter mapper lists it under.
// COM declares the table it reads; the table itself lists classes of the subsystems above COM,
// so it is defined above them, in the platform library (platform/platform_classes.cpp).
#pragma once

#include <dshow.h>
#include <dv_com_builtin.h>

#include "platform/support/system_libraries.h"

namespace dvcom {

// What the platform's set-up enters in the filter mapper for a class.
struct PlatformMapperEntry {
    const CLSID* category;
    DWORD merit;
    ULONG pinCount;
    const REGFILTERPINS2* pins;
};

struct PlatformClass {
    const CLSID* clsid;
    const char16_t* name;  // the mapper's friendly name
    DvCreateFn create;   // null: the class is the server's
    const char* server;  // the server's file name, beside the platform library; null: built in
    const PlatformMapperEntry* mapper;  // null: not listed in the filter mapper
    const dvsupport::SystemLibrary* library;  // which of the system's libraries holds a created class
};

// The table, and its length.
const PlatformClass* PlatformClasses(size_t* count);

}  // namespace dvcom
