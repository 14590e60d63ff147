// The calling thread's COM apartment.
#pragma once

namespace dv {

// True between a thread's first successful CoInitialize(Ex) and its last CoUninitialize.
bool IsComInitialisedOnThisThread();

// The calling thread's apartment has a server loaded: the library holding `addressInLibrary`
// (or, for the second, the platform library, which holds the system's built-in classes) stays
// loaded until the apartment closes. Nothing without an apartment.
void NoteServerLoadedForThisApartment(const void* addressInLibrary);
void NotePlatformLoadedForThisApartment();

}  // namespace dv
