// CoInitialize / CoInitializeEx / CoUninitialize: a per-thread, counted apartment. The first
// call of a thread answers S_OK, later ones of the same kind S_FALSE (each needs its own
// CoUninitialize), and asking for the other kind RPC_E_CHANGED_MODE without counting. Objects
// are not marshalled between apartments here: every object is reachable from every thread,
// as a free-threaded in-process object is on Windows.
#include "platform/com/apartment.h"

#include <objbase.h>

namespace dvcom {
namespace {

struct Apartment {
    unsigned count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};

thread_local Apartment t_apartment;

}  // namespace

bool IsComInitialisedOnThisThread() { return t_apartment.count > 0; }

}  // namespace dvcom

EXTERN_C HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID, DWORD flags) {
    DWORD model = (flags & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    dvcom::Apartment& apartment = dvcom::t_apartment;
    if (apartment.count == 0) {
        apartment.model = model;
        apartment.count = 1;
        return S_OK;
    }
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
}

EXTERN_C HRESULT STDAPICALLTYPE CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

// In-process servers stay loaded after the last CoUninitialize; CoFreeUnusedLibraries is
// what unloads them.
EXTERN_C void STDAPICALLTYPE CoUninitialize(void) {
    if (dvcom::t_apartment.count > 0) --dvcom::t_apartment.count;
}
