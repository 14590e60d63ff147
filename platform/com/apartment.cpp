// CoInitialize / CoInitializeEx / CoUninitialize: a per-thread, counted apartment. The first
// call of a thread answers S_OK, later ones of the same kind S_FALSE (each needs its own
// CoUninitialize), and asking for the other kind RPC_E_CHANGED_MODE without counting. Objects
// are not marshalled between apartments here: every object is reachable from every thread,
// as a free-threaded in-process object is on Windows.
//
// The last CoUninitialize of the process's apartments lets go every in-process server COM
// loaded, as Windows frees them (server_tie.h): the servers' objects still referenced then are
// dead, and a call on one of them stops the process with a message.
#include "platform/com/apartment.h"

#include <dv_debug.h>
#include <objbase.h>

#include "platform/com/inproc_servers.h"
#include "platform/com/server_tie.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace dv {
namespace {

struct Apartment {
    unsigned count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};

thread_local Apartment t_apartment;

// The threads with an apartment open, and which opening of COM in the process this is.
std::atomic<unsigned> g_openApartments{0};
std::atomic<unsigned long> g_openings{0};
std::atomic<unsigned long> g_presentOpening{0};

void ApartmentOpened() {
    if (g_openApartments.fetch_add(1) == 0) g_presentOpening.store(++g_openings);
}

void ApartmentClosed() {
    if (g_openApartments.fetch_sub(1) == 1) g_presentOpening.store(0);
}

}  // namespace

bool IsComInitialisedOnThisThread() { return t_apartment.count > 0; }

unsigned long ComOpening() { return g_presentOpening.load(); }

void ServerObjectCalledAfterUnload(const void* object, const char* method) {
    // The object's first word is its table of methods, which lies in the library that holds
    // its code.
    const void* methods = *static_cast<const void* const*>(object);
    if (!InprocServers::Instance().IsServerCode(methods)) return;
    DvDebugPrintf("COM: %s called on an object of an in-process server that the last CoUninitialize "
                  "unloaded\n", method);
    std::fprintf(stderr, "COM: %s called on an object of an in-process server that the last "
                 "CoUninitialize unloaded\n", method);
    std::abort();
}

}  // namespace dv

EXTERN_C HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID, DWORD flags) {
    DWORD model = (flags & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    dv::Apartment& apartment = dv::t_apartment;
    if (apartment.count == 0) {
        apartment.model = model;
        apartment.count = 1;
        dv::ApartmentOpened();
        return S_OK;
    }
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
}

EXTERN_C HRESULT STDAPICALLTYPE CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

EXTERN_C void STDAPICALLTYPE CoUninitialize(void) {
    dv::Apartment& apartment = dv::t_apartment;
    if (apartment.count == 0) return;
    if (--apartment.count == 0) dv::ApartmentClosed();
}
