// What the media filter tests share: a per-test registry and apartment, a
// filter graph built by hand from the platform's filters, and the pictures and sound pushed
// through it.
#pragma once

#include "tests/support/ascii_text.h"
#include "tests/support/com_registry.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/com_ptr.h"
#include <dshow.h>

namespace mediatest {

using Bytes = std::vector<uint8_t>;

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

    ComPtr<IBaseFilter> Add(REFCLSID clsid, const char16_t* name);
    HRESULT AddFilter(IBaseFilter* filter, const char16_t* name);
    HRESULT ConnectDirect(IPin* out, IPin* in) { return graph_->ConnectDirect(out, in, nullptr); }
    HRESULT Connect(IPin* out, IPin* in) { return graph_->Connect(out, in); }
    HRESULT Pause() { return control_->Pause(); }
    HRESULT Run() { return control_->Run(); }
    HRESULT Stop() { return control_->Stop(); }
    HRESULT StopWhenReady() { return control_->StopWhenReady(); }

    // Waits up to `ms` for an event with `code`; the events before it are kept in Seen().
    bool WaitFor(long code, long ms, GraphEvent* found = nullptr);
    // Takes whatever is queued now.
    void Drain();
    const std::vector<GraphEvent>& Seen() const { return seen_; }
    bool SawEvent(long code) const;

    std::vector<CLSID> FilterClasses();
    IGraphBuilder* graph() const { return graph_.Get(); }

private:
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> events_;
    std::vector<GraphEvent> seen_;
};

// The `index`-th pin of `filter` in direction `dir`, or the pin called `name`.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir, int index = 0);
ComPtr<IPin> PinNamed(IBaseFilter* filter, const std::u16string& name);
std::vector<std::u16string> PinNames(IBaseFilter* filter);
ComPtr<IPin> PeerOf(IPin* pin);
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

}  // namespace mediatest
