#include "tools/dvhost/plugins/server_registration.h"

#include <dv_registry.h>
#include <objbase.h>

#include <filesystem>

#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/plugins/plugin_library.h"

RegistrationResult CallRegistration(const std::string& file, bool unregister) {
    RegistrationResult r;
    r.function = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    std::error_code ec;
    // The server records its own path in the registry, so hand it an absolute one.
    r.path = std::filesystem::absolute(file, ec).string();
    if (ec) r.path = file;
    PluginLibrary library;
    std::string why;
    if (!library.Open(r.path, &why)) {
        r.error = "cannot load " + r.path + ": " + why;
        return r;
    }
    void* symbol = library.Symbol(r.function.c_str());
    if (!symbol) {
        r.error = "the module does not export " + r.function;
        return r;
    }
    typedef HRESULT(STDAPICALLTYPE * ServerFn)();
    // A server writes its entries key by key; run in another process at the same time, an
    // unregistration would delete keys under a registration still filling them. Holding the
    // registry's lock makes each (un)registration one update, as one regsvr32 after another.
    const LONG locked = DvRegistryBeginUpdate();
    if (locked != ERROR_SUCCESS) {
        r.error = "cannot lock the registry " + std::string(DvRegistryPath()) + ": " + Win32ErrorText(DWORD(locked));
        return r;
    }
    r.called = true;
    r.hr = reinterpret_cast<ServerFn>(symbol)();
    DvRegistryEndUpdate();
    if (FAILED(r.hr)) r.error = r.function + " failed with " + HResultText(r.hr);
    return r;
}

JsonValue RegistrationResult::ToJson() const {
    JsonValue j = JsonValue::Object();
    j.Set("path", path);
    j.Set("function", function);
    j.Set("ok", Ok());
    if (called) j.Set("hresult", HResultText(hr));
    if (!error.empty()) j.Set("error", error);
    return j;
}
