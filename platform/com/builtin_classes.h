// Finding a built-in class: those added at run time (DvRegisterBuiltinClass), then the
// platform's own table (com/platform_classes.h).
#pragma once

#include <dv_com_builtin.h>

namespace dv {

// The creation function of a built-in class, null when the class is not built in.
DvCreateFn FindBuiltinClass(REFCLSID clsid);

}  // namespace dv
