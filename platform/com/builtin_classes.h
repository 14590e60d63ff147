// Finding a built-in class: those added at run time (DvRegisterBuiltinClass), then the
// platform's own table (com/platform_classes.h).
#pragma once

#include <dv_com_builtin.h>

#include "platform/support/object_lifetime.h"

namespace dvcom {

// How a built-in class is created: by its creation function, or by the platform's own server of
// that file name (com/platform_classes.h). Both null when the class is not built in.
struct BuiltinClass {
    DvCreateFn create = nullptr;
    const char* server = nullptr;
    const dvsupport::SystemLibrary* library = nullptr;  // the system library a created class stands in
};

BuiltinClass FindBuiltinClass(REFCLSID clsid);

}  // namespace dvcom
