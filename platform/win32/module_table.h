// The modules this process knows by handle. An HMODULE is the dynamic loader's handle of a
// loaded object; a handle is accepted only once the platform has itself obtained it
// (LoadLibraryA, GetModuleHandleA, DvModuleHandleFromAddress), so a wrong one is refused
// rather than handed to the loader.
#pragma once

#include <windows.h>

namespace dv {

// True for a handle of a loaded module the platform handed out.
bool IsKnownModule(HMODULE module);
// The executable's own handle.
HMODULE MainModule();
// The address of `name` when the module itself defines it (not one of its dependencies, as
// dlsym alone would also find); null otherwise.
void* OwnSymbol(HMODULE module, const char* name);

}  // namespace dv
