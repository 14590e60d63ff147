// What the media filter tests share: COM references, a per-test registry and apartment, a
// filter graph built by hand from the platform's filters, and the pictures and sound pushed
// through it.
#pragma once

#include "support/com_registry.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dshow.h"

namespace mediatest {

using Bytes = std::vector<uint8_t>;

template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : p_(adopted) {}
    Ref(const Ref& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }
    ~Ref() { if (p_) p_->Release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** out() { *this = Ref(); return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    template <class U>
    Ref<U> As(REFIID iid) const {
        Ref<U> r;
        if (p_) p_->QueryInterface(iid, r.outVoid());
        return r;
    }

private:
    T* p_ = nullptr;
};

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// A COM apartment and a registry file of the test's own, in `dir`.
class TestPlatform {
public:
    explicit TestPlatform(const std::string& dir) : com_(dir, COINIT_MULTITHREADED) {}

private:
    dvtest::ScopedComRegistry com_;
};

struct GraphEvent {
    long code;
    LONG_PTR param1, param2;
};

class TestGraph {
public:
    TestGraph();   // check ok()
    bool ok() const { return static_cast<bool>(graph_); }

    Ref<IBaseFilter> Add(REFCLSID clsid, const char16_t* name);
    HRESULT AddFilter(IBaseFilter* filter, const char16_t* name);
    HRESULT ConnectDirect(IPin* out, IPin* in) { return graph_->ConnectDirect(out, in, nullptr); }
    HRESULT Connect(IPin* out, IPin* in) { return graph_->Connect(out, in); }
    HRESULT Pause() { return control_->Pause(); }
    HRESULT Stop() { return control_->Stop(); }
    HRESULT StopWhenReady() { return control_->StopWhenReady(); }

    // Waits up to `ms` for an event with `code`; the events before it are kept in Seen().
    bool WaitFor(long code, long ms, GraphEvent* found = nullptr);
    // Takes whatever is queued now.
    void Drain();
    const std::vector<GraphEvent>& Seen() const { return seen_; }
    bool SawEvent(long code) const;

    std::vector<CLSID> FilterClasses();
    IGraphBuilder* graph() const { return graph_.get(); }

private:
    Ref<IGraphBuilder> graph_;
    Ref<IMediaControl> control_;
    Ref<IMediaEvent> events_;
    std::vector<GraphEvent> seen_;
};

// The `index`-th pin of `filter` in direction `dir`, or the pin called `name`.
Ref<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir, int index = 0);
Ref<IPin> PinNamed(IBaseFilter* filter, const std::u16string& name);
std::vector<std::u16string> PinNames(IBaseFilter* filter);
Ref<IPin> PeerOf(IPin* pin);
// The documented teardown walk of an export: removes every filter downstream of `filter`.
void TearDownDownstream(IGraphBuilder* graph, IBaseFilter* filter);

HRESULT SetOutputFile(IBaseFilter* writer, const std::string& path);

// `count` frames of ffmpeg's testsrc2 at 720 x 480, packed B,G,R rows, top row first (as
// ffmpeg's bgr24 raw video is); empty with the reason in `error` when ffmpeg fails.
std::vector<Bytes> MakeSourcePictures(int count, const std::string& dir, std::string* error);
// One picture as a DIB of `bits` (24 or 32) per pixel, bottom-up or top-down.
Bytes ToDib(const Bytes& topDownBgr24, int bits, bool bottomUp);

// Peak signal-to-noise ratio of two equally long byte strings, in dB.
double Psnr(const Bytes& a, const Bytes& b);
// Decodes the video of `path` to packed bgr24 frames, top row first.
Bytes DecodeVideoBgr24(const std::string& path);
// The first audio stream of `path`, copied out as raw bytes.
Bytes ExtractAudio(const std::string& path);
// ffmpeg's own DV encode and decode of `pictures`, as packed bgr24 frames.
Bytes FfmpegDvRoundTrip(const std::vector<Bytes>& pictures, const std::string& dir);

std::u16string Utf16(const std::string& ascii);

}  // namespace mediatest
