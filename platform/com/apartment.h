// The calling thread's COM apartment.
#pragma once

namespace dvsupport {
struct SystemLibrary;
}

namespace dvcom {

// True between a thread's first successful CoInitialize(Ex) and its last CoUninitialize.
bool IsComInitialisedOnThisThread();

// The calling thread's apartment has a server loaded: the module holding `addressInModule`, or
// one of the system's libraries of built-in classes, stays loaded until the apartment closes.
// Nothing without an apartment.
void NoteModuleLoadedForThisApartment(const void* addressInModule);
void NoteSystemLibraryLoadedForThisApartment(const dvsupport::SystemLibrary& library);

}  // namespace dvcom
