// dvhost register FILE.ax / dvhost unregister FILE.ax: what regsvr32 does.
#include <objbase.h>

#include <cstdio>
#include <filesystem>

#include "command_line.h"
#include "commands.h"
#include "json_value.h"
#include "plugin_library.h"
#include "server_registration.h"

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
    r.called = true;
    r.hr = reinterpret_cast<ServerFn>(symbol)();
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

int RunRegister(const CommandLine& args, bool unregister) {
    if (args.Positional().size() != 1) {
        Diagnose(std::string("usage: dvhost ") + (unregister ? "unregister" : "register") + " FILE.ax");
        return kExitUsage;
    }
    const RegistrationResult r = CallRegistration(args.Positional()[0], unregister);
    if (args.Flag("json")) {
        std::printf("%s\n", r.ToJson().Dump().c_str());
    } else if (r.called) {
        std::printf("%s %s: %s\n", r.function.c_str(), r.path.c_str(), HResultText(r.hr).c_str());
    }
    if (!r.Ok()) Diagnose(r.error);
    return r.Ok() ? kExitOk : kExitFailed;
}
