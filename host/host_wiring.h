// The host's side of the service tables, wired once for every host: the tables hold plain
// procedure addresses, so each wiring routes them through static trampolines to the one host
// that is active (the last host made of its kind, until it goes; one per process). A host
// derives from CompilerHost or ServiceHost and implements the behaviour alone. Header-only:
// it builds into the hosts of both platforms (dvhost, the tests, the Windows runner).
#pragma once

#include <cstdint>

#include "host/device_records.h"
#include "host/host_services.h"

namespace host {

// The active host of one kind of wiring.
template <typename Callbacks>
class ActiveHost {
public:
    explicit ActiveHost(Callbacks* host) : host_(host) { Slot() = host; }
    ~ActiveHost() {
        if (Slot() == host_) Slot() = nullptr;
    }
    ActiveHost(const ActiveHost&) = delete;
    ActiveHost& operator=(const ActiveHost&) = delete;

    static Callbacks* Get() { return Slot(); }

private:
    static Callbacks*& Slot() {
        static Callbacks* active = nullptr;
        return active;
    }
    Callbacks* host_;
};

// ---- The compiler's callback suite ------------------------------------------------------

// The arguments of a render request, as the plug-in passed them.
struct VideoFrameCall {
    int32_t frame;
    void** frameAddress;
    int32_t* hostValue;
    FrameReturnRecord* frameReturn;
    int32_t compileId;
};
struct AudioCall {
    int32_t frame;
    int32_t* frameCount;
    int32_t* byteCount;
    void* audioBlock;
    int32_t compileId;
};

// A compiler host: HostParams with the suite's audio, video and memory tables, which call the
// active host's behaviour below. With no active host a render answers 1 (failed) and a block
// is refused.
class CompilerHost {
public:
    CompilerHost(const CompilerHost&) = delete;
    CompilerHost& operator=(const CompilerHost&) = delete;

    HostParams* Params() { return &params_; }

protected:
    CompilerHost() : active_(this) {
        audioFuncs_.renderAudio = &RenderAudioCall;
        videoFuncs_.renderVideoFrame = &RenderVideoFrameCall;
        memoryFuncs_.allocBlock = &AllocBlockCall;
        hostFuncs_.audioFuncs = &audioFuncs_;
        hostFuncs_.videoFuncs = &videoFuncs_;
        hostFuncs_.memoryFuncs = &memoryFuncs_;
        params_.hostFuncs = &hostFuncs_;
    }
    virtual ~CompilerHost() = default;

    virtual void* AllocBlock(int32_t bytes) = 0;
    virtual int32_t RenderVideoFrame(const VideoFrameCall& call) = 0;
    virtual int32_t RenderAudio(const AudioCall& call) = 0;

private:
    using Active = ActiveHost<CompilerHost>;
    static void* AllocBlockCall(int32_t bytes) {
        CompilerHost* host = Active::Get();
        return host ? host->AllocBlock(bytes) : nullptr;
    }
    static int32_t RenderVideoFrameCall(int32_t frame, void** frameAddress, int32_t* hostValue,
                                        FrameReturnRecord* frameReturn, int32_t,
                                        int32_t compileId) {
        CompilerHost* host = Active::Get();
        return host ? host->RenderVideoFrame({frame, frameAddress, hostValue, frameReturn, compileId})
                    : 1;
    }
    static int32_t RenderAudioCall(int32_t frame, int32_t* frameCount, int32_t* byteCount,
                                   int32_t, void* audioBlock, int32_t compileId) {
        CompilerHost* host = Active::Get();
        return host ? host->RenderAudio({frame, frameCount, byteCount, audioBlock, compileId}) : 1;
    }

    Active active_;
    AudioFuncs audioFuncs_{};
    VideoFuncs videoFuncs_{};
    MemoryFuncs memoryFuncs_{};
    HostFuncs hostFuncs_{};
    HostParams params_{};
};

// ---- Memory and window services (importer and device plug-ins) --------------------------

// What a host serves; a service it does not serve stays a null slot, as such a host leaves it.
enum ServiceSlots : uint32_t {
    kServeAllocateHandle = 1u << 0,
    kServeReleaseHandle = 1u << 1,
    kServeAllocatePointer = 1u << 2,
    kServeReleasePointer = 1u << 3,
    kServeHostWindow = 1u << 4,
    kServeHandles = kServeAllocateHandle | kServeReleaseHandle,
    kServePointers = kServeAllocatePointer | kServeReleasePointer,
};

// A host of importer or device plug-ins: the host services block with its memory and window
// tables (the slots in `serves` wired), and for a device host the record's two hooks, which
// call the active host's behaviour below. `Host`, the deriving class, keys the active host: a
// device host and an importer's services are active side by side.
template <class Host>
class ServiceHost {
public:
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    HostServices* Services() { return &services_; }
    // The record's services and hooks.
    void WireDevice(DeviceRecord* record) {
        record->hostServices = &services_;
        record->hostHook1 = &Hook1Call;
        record->hostHook2 = &Hook2Call;
    }

protected:
    explicit ServiceHost(uint32_t serves) : active_(this) {
        if (serves & kServeAllocateHandle) memory_.allocateHandle = &AllocateHandleCall;
        if (serves & kServeReleaseHandle) memory_.releaseHandle = &ReleaseHandleCall;
        if (serves & kServeAllocatePointer) memory_.allocatePointer = &AllocatePointerCall;
        if (serves & kServeReleasePointer) memory_.releasePointer = &ReleasePointerCall;
        if (serves & kServeHostWindow) windows_.getHostWindow = &GetHostWindowCall;
        services_.memoryServices = &memory_;
        services_.windowServices = (serves & kServeHostWindow) ? &windows_ : nullptr;
    }
    virtual ~ServiceHost() = default;

    virtual char** AllocateHandle(int32_t) { return nullptr; }
    virtual void ReleaseHandle(char**) {}
    virtual void* AllocatePointer(int32_t) { return nullptr; }
    virtual void ReleasePointer(void*) {}
    virtual HWND HostWindow() { return nullptr; }
    virtual void HostHook1() {}  // no camera was found
    virtual void HostHook2() {}  // right after HostHook1

private:
    using Active = ActiveHost<ServiceHost>;
    static char** AllocateHandleCall(int32_t bytes) {
        ServiceHost* host = Active::Get();
        return host ? host->AllocateHandle(bytes) : nullptr;
    }
    static void ReleaseHandleCall(char** handle) {
        if (ServiceHost* host = Active::Get()) host->ReleaseHandle(handle);
    }
    static void* AllocatePointerCall(int32_t bytes) {
        ServiceHost* host = Active::Get();
        return host ? host->AllocatePointer(bytes) : nullptr;
    }
    static void ReleasePointerCall(void* block) {
        if (ServiceHost* host = Active::Get()) host->ReleasePointer(block);
    }
    static HWND GetHostWindowCall() {
        ServiceHost* host = Active::Get();
        return host ? host->HostWindow() : nullptr;
    }
    static void Hook1Call() {
        if (ServiceHost* host = Active::Get()) host->HostHook1();
    }
    static void Hook2Call() {
        if (ServiceHost* host = Active::Get()) host->HostHook2();
    }

    Active active_;
    MemoryServices memory_{};
    WindowServices windows_{};
    HostServices services_{};
};

}  // namespace host
