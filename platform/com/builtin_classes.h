// The table of the platform's own COM classes (DvRegisterBuiltinClass).
#pragma once

#include <dv_com_builtin.h>

namespace dv {

// The creation function of a built-in class, null when the class is not built in.
DvCreateFn FindBuiltinClass(REFCLSID clsid);

}  // namespace dv
