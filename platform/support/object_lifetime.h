// The reference count of the platform's COM objects, and what ties an object of an in-process
// server to the server's time in memory.
//
// On Windows an apartment's last CoUninitialize frees the libraries COM loaded for it, and a
// library goes once no apartment that loaded it is open; a later call on one of its objects runs
// code that is no longer there. Here the code stays mapped, so such a call is stopped instead:
// it aborts with a message on the debug channel and on standard error, and the test that made
// it fails. Objects whose code COM did not load (the caller's own, or those of a library the
// process links itself) are never tied.
//
// The platform's built-in classes stand for classes the system holds in several libraries of
// its own, each loaded and let go on its own (system_libraries.h); their objects name their
// library. Any other object is tied to the module holding its code when COM loaded that module
// as an in-process server. The functions below are the COM runtime's (com/apartment.cpp).
#pragma once

#include <windows.h>

#include <atomic>

namespace dvsupport {

// One of the system's libraries of built-in classes; known by its address.
struct SystemLibrary {
    const char* description;
};

// The counter of the server `library` (or, when null, of the module that holds `code`), and in
// `*loading` which time in memory the server is in; null when nothing has that server loaded
// (the object is then tied to nothing).
DV_PLATFORM_API const std::atomic<unsigned long>* LoadedServerOf(const SystemLibrary* library,
                                                                 const void* code, unsigned long* loading);
// A call on an object of a server that has been unloaded since: stops the process.
[[noreturn]] DV_PLATFORM_API void ServerObjectCalledAfterUnload(const char* method);

// A hold a server's own thread keeps on the server's library while it runs, as such a thread on
// Windows keeps its library loaded until it ends (FreeLibraryAndExitThread): the server is not
// unloaded before the hold goes, even once every apartment has let it go. Holds nothing when
// the server is not loaded when the hold is taken.
DV_PLATFORM_API void* HoldServerOfCode(const void* code);
DV_PLATFORM_API void LetGoServerHold(void* hold);

class ServerHold {
public:
    explicit ServerHold(const void* code) : hold_(HoldServerOfCode(code)) {}
    ~ServerHold() {
        if (hold_) LetGoServerHold(hold_);
    }
    ServerHold(ServerHold&& other) noexcept : hold_(other.hold_) { other.hold_ = nullptr; }
    ServerHold(const ServerHold&) = delete;
    ServerHold& operator=(const ServerHold&) = delete;
    ServerHold& operator=(ServerHold&&) = delete;

private:
    void* hold_;
};

class ServerTie {
public:
    // `object` is the object being made, as its first base: its table of methods lies in the
    // module of the code being constructed.
    ServerTie(const void* object, const SystemLibrary* library)
        : loadings_(LoadedServerOf(library, *static_cast<const void* const*>(object), &loading_)) {}

    void Check(const char* method) const {
        if (loadings_ && loadings_->load(std::memory_order_acquire) != loading_)
            ServerObjectCalledAfterUnload(method);
    }

private:
    unsigned long loading_ = 0;
    const std::atomic<unsigned long>* const loadings_;
};

// An atomic count that starts at 1 for the creator, checked against the object's tie at every
// change.
class ObjectCount {
public:
    ObjectCount(const void* object, const SystemLibrary* library) : tie_(object, library) {}

    ULONG AddRef() {
        tie_.Check("AddRef");
        return ++refs_;
    }
    // The count left: at 0 the caller ends the object.
    ULONG Release() {
        tie_.Check("Release");
        return --refs_;
    }
    void CheckCall(const char* method) const { tie_.Check(method); }
    void Reset(ULONG count) { refs_.store(count); }

private:
    const ServerTie tie_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace dvsupport
