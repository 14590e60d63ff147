// dvhost register FILE.ax / dvhost unregister FILE.ax: what regsvr32 does.
#include <cstdio>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/cli/json_value.h"
#include "tools/dvhost/plugins/server_registration.h"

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
