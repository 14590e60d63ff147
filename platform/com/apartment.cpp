// CoInitialize / CoInitializeEx / CoUninitialize: a per-thread, counted apartment. The first
// call of a thread answers S_OK, later ones of the same kind S_FALSE (each needs its own
// CoUninitialize), and asking for the other kind RPC_E_CHANGED_MODE without counting. Objects
// are not marshalled between apartments here: every object is reachable from every thread,
// as a free-threaded in-process object is on Windows.
//
// Each apartment (a single-threaded one per thread, one multithreaded apartment for all the
// threads that join it) notes the in-process servers COM loads for it. When it closes, it lets
// them go, and a server no open apartment has loaded is unloaded: its objects still referenced
// are dead (object_lifetime.h).
#include "platform/com/apartment.h"

#include <dv_debug.h>
#include <objbase.h>

#include "platform/support/object_lifetime.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace dvcom {
namespace {

// One server library as the apartments see it: how many open apartments have it loaded (and
// holds its own threads keep on it), and which time in memory it is in (counting up each time
// the last of them lets it go).
struct ServerLoad {
    unsigned users = 0;
    std::atomic<unsigned long> loadings{1};
};

using ServerSet = std::vector<ServerLoad*>;

struct ServerLoads {
    std::mutex lock;
    // By a module's load address, or by the address of a system library's description.
    std::map<const void*, std::unique_ptr<ServerLoad>> byLibrary;
    ServerSet multithreaded;  // what the multithreaded apartment has loaded
    unsigned multithreadedThreads = 0;
};

// Never destroyed: objects may be released while other statics are torn down.
ServerLoads& Loads() {
    static ServerLoads* loads = new ServerLoads;
    return *loads;
}

struct Apartment {
    unsigned count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
    ServerSet servers;  // a single-threaded apartment's own
};

thread_local Apartment t_apartment;

const void* LibraryOf(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info)) return nullptr;
    return info.dli_fbase;
}

// Under the lock.
void LetGoLocked(ServerLoad* server) {
    if (--server->users == 0) server->loadings.fetch_add(1, std::memory_order_release);
}

void LetGo(ServerSet& servers) {
    for (ServerLoad* server : servers) {
        LetGoLocked(server);
    }
    servers.clear();
}

void ApartmentOpened(Apartment& apartment) {
    if (apartment.model != COINIT_MULTITHREADED) return;
    std::lock_guard<std::mutex> guard(Loads().lock);
    ++Loads().multithreadedThreads;
}

void ApartmentClosed(Apartment& apartment) {
    ServerLoads& loads = Loads();
    std::lock_guard<std::mutex> guard(loads.lock);
    if (apartment.model != COINIT_MULTITHREADED) {
        LetGo(apartment.servers);
    } else if (--loads.multithreadedThreads == 0) {
        LetGo(loads.multithreaded);
    }
}

}  // namespace

bool IsComInitialisedOnThisThread() { return t_apartment.count > 0; }

namespace {

void NoteLoadedForThisApartment(const void* library) {
    if (!library || t_apartment.count == 0) return;
    ServerLoads& loads = Loads();
    std::lock_guard<std::mutex> guard(loads.lock);
    std::unique_ptr<ServerLoad>& server = loads.byLibrary[library];
    if (!server) server = std::make_unique<ServerLoad>();
    ServerSet& set = t_apartment.model == COINIT_MULTITHREADED ? loads.multithreaded : t_apartment.servers;
    for (ServerLoad* loaded : set) {
        if (loaded == server.get()) return;
    }
    set.push_back(server.get());
    ++server->users;
}

}  // namespace

void NoteModuleLoadedForThisApartment(const void* addressInModule) {
    NoteLoadedForThisApartment(LibraryOf(addressInModule));
}

void NoteSystemLibraryLoadedForThisApartment(const dvsupport::SystemLibrary& library) {
    NoteLoadedForThisApartment(&library);
}

}  // namespace dvcom

// The objects' side of the servers' lifetime (platform/support/object_lifetime.h).
namespace dvsupport {

using dvcom::LetGoLocked;
using dvcom::LibraryOf;
using dvcom::Loads;
using dvcom::ServerLoad;
using dvcom::ServerLoads;

const std::atomic<unsigned long>* LoadedServerOf(const dvsupport::SystemLibrary* system, const void* code,
                                                 unsigned long* loading) {
    const void* library = system ? static_cast<const void*>(system) : LibraryOf(code);
    if (!library) return nullptr;
    ServerLoads& loads = Loads();
    std::lock_guard<std::mutex> guard(loads.lock);
    auto found = loads.byLibrary.find(library);
    if (found == loads.byLibrary.end() || found->second->users == 0) return nullptr;
    *loading = found->second->loadings.load();
    return &found->second->loadings;
}

void* HoldServerOfCode(const void* code) {
    const void* library = LibraryOf(code);
    if (!library) return nullptr;
    ServerLoads& loads = Loads();
    std::lock_guard<std::mutex> guard(loads.lock);
    auto found = loads.byLibrary.find(library);
    if (found == loads.byLibrary.end() || found->second->users == 0) return nullptr;
    ++found->second->users;
    return found->second.get();
}

void LetGoServerHold(void* hold) {
    std::lock_guard<std::mutex> guard(Loads().lock);
    LetGoLocked(static_cast<ServerLoad*>(hold));
}

void ServerObjectCalledAfterUnload(const char* method) {
    static const char kMessage[] =
        "COM: %s called on an object of an in-process server that CoUninitialize has unloaded\n";
    DvDebugPrintf(kMessage, method);
    std::fprintf(stderr, kMessage, method);
    std::abort();
}

}  // namespace dvsupport

EXTERN_C HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID, DWORD flags) {
    DWORD model = (flags & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    dvcom::Apartment& apartment = dvcom::t_apartment;
    if (apartment.count == 0) {
        apartment.model = model;
        apartment.count = 1;
        dvcom::ApartmentOpened(apartment);
        return S_OK;
    }
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.count;
    return S_FALSE;
}

EXTERN_C HRESULT STDAPICALLTYPE CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

// The apartment's last CoUninitialize lets go the servers loaded for it, whatever their
// DllCanUnloadNow would answer; CoFreeUnusedLibraries is what unloads them earlier.
EXTERN_C void STDAPICALLTYPE CoUninitialize(void) {
    dvcom::Apartment& apartment = dvcom::t_apartment;
    if (apartment.count == 0) return;
    if (--apartment.count == 0) dvcom::ApartmentClosed(apartment);
}
