// Calling a COM server module's self-registration, as regsvr32 does.
#pragma once

#include <windows.h>

#include <string>

#include "tools/dvhost/cli/json_value.h"

struct RegistrationResult {
    std::string path;
    std::string function;  // DllRegisterServer or DllUnregisterServer
    bool called = false;
    HRESULT hr = E_FAIL;
    std::string error;
    bool Ok() const { return called && SUCCEEDED(hr); }
    JsonValue ToJson() const;
};

// Loads `file`, calls its (un)registration export and unloads it. COM must be initialised.
RegistrationResult CallRegistration(const std::string& file, bool unregister);
