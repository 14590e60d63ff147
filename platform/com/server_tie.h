// Objects of the in-process servers COM loads are tied to the opening of COM they were made
// in. The last CoUninitialize of the process's apartments lets every such server go, as Windows
// frees the libraries COM loaded; a later call on one of their objects would run code that is no
// longer there. Here the code stays mapped, so such a call is stopped instead: it aborts with a
// message on the debug channel and on standard error, and the test that made it fails.
#pragma once

#include <windows.h>

namespace dv {

// Where an object's code lives: in a server COM loads (the platform's classes, as on Windows
// their system libraries are loaded through COM), or in a library the process links itself
// (the file and drawing libraries a module imports), which COM never unloads.
enum class CodeHome { kInprocServer, kProcessLibrary };

// The present opening of COM in this process (counting up from 1 with each first CoInitialize
// while no apartment is open), 0 while no apartment is open.
DV_PLATFORM_API unsigned long ComOpening();
// Called when an object of `opening` is called after that opening closed: aborts, naming
// `method`, unless the object's code is in no server COM let go (a test's or a module's own
// object on the same base), in which case the call is fine.
DV_PLATFORM_API void ServerObjectCalledAfterUnload(const void* object, const char* method);

class ServerTie {
public:
    explicit ServerTie(CodeHome home) : opening_(home == CodeHome::kInprocServer ? ComOpening() : 0) {}

    // `object` is the object's address as its first interface (its table pointer tells which
    // library holds its code).
    void Check(const void* object, const char* method) const {
        if (opening_ != 0 && opening_ != ComOpening()) ServerObjectCalledAfterUnload(object, method);
    }

private:
    const unsigned long opening_;
};

}  // namespace dv
