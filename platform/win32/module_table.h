// The modules this process knows by handle. An HMODULE is the dynamic loader's handle of a
// loaded object; a handle is accepted only once the platform has itself obtained it
// (LoadLibraryA, GetModuleHandleA, DvModuleHandleFromAddress), so a wrong one is refused
// rather than handed to the loader.
#pragma once

#include <windows.h>

namespace dvwin32 {

// True for a handle of a loaded module the platform handed out.
bool IsKnownModule(HMODULE module);
// The executable's own handle.
HMODULE MainModule();
// The address of `name` when the module itself defines it (not one of its dependencies, as
// dlsym alone would also find); null otherwise.
void* OwnSymbol(HMODULE module, const char* name);

// Where the imports of the libraries a load brings in are looked for first.
enum class ImportBinding {
    kProcessFirst,  // every library the process holds, then the module's own: LoadLibraryA
    kOwnTreeFirst,  // the module's own dependency tree (see LoadModule)
};
// LoadLibraryA, with the binding chosen. kOwnTreeFirst (RTLD_DEEPBIND) looks for each import
// of the new libraries inside the module's own tree before the process's libraries, as a
// Windows DLL's imports are bound to the DLLs it names; when the tree is large and the process
// already holds many libraries, that spares every lookup a refusal by each of them first (in a
// process that streams, half the loader's symbol look-ups). It falls back to kProcessFirst
// while something interposes on the C library (a sanitizer's runtime, a preloaded allocator or
// debugger), which an own-tree binding would pass by.
HMODULE LoadModule(const char* path, ImportBinding binding);

}  // namespace dvwin32
