/*
 * Builds a filter graph through COM for the tests, records its events, and uses ffmpeg to make and
 * decode the pictures and sound they compare. A test checks TestGraph's ok(), adds filters, finds
 * their pins with the free functions and connects them, then runs the graph and waits on its event
 * queue. Events taken from that queue move into one list, so later checks read the list. Source
 * pictures are top-down packed bgr24, the same layout the decode helpers return, so either side
 * can go straight into the PSNR.
 */
#include "tests/media/media_test_graph.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/dv_facts.h"
#include <dv_registry.h>
#include "tests/media/avi_test_support.h"

namespace mediatest {

using dvmedia::avitest::Quote;
using dvmedia::avitest::ReadFileBytes;
using dvmedia::avitest::RunCommand;

constexpr int kWidth = dv::kNtsc.width;
constexpr int kHeight = dv::kNtsc.height;
// At 720 x 480 a frame is 1,036,800 bytes. The ffmpeg commands below spell that size out, so these
// constants and the commands must change together.
constexpr size_t kBgr24Frame = static_cast<size_t>(kWidth) * kHeight * 3;

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned. had_ keeps a variable that was set but empty apart from one that was not set.
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

TestGraph::TestGraph() {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph_.PutVoid()))) {
        return;
    }
    control_ = graph_.Query<IMediaControl>(IID_IMediaControl);
    events_ = graph_.Query<IMediaEvent>(IID_IMediaEvent);
    // Dropping the graph here makes ok() cover all three interfaces; the other methods use them
    // unchecked, so ok() must hold first.
    if (!control_ || !events_) graph_ = ComPtr<IGraphBuilder>();
}

ComPtr<IBaseFilter> TestGraph::Add(REFCLSID clsid, const char16_t* name) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()))) {
        return ComPtr<IBaseFilter>();
    }
    if (FAILED(graph_->AddFilter(filter.Get(), name))) return ComPtr<IBaseFilter>();
    return filter;
}

HRESULT TestGraph::AddFilter(IBaseFilter* filter, const char16_t* name) { return graph_->AddFilter(filter, name); }

// `ms` is the timeout of each GetEvent call, so an event with another code starts it again.
bool TestGraph::WaitFor(long code, long ms, GraphEvent* found) {
    for (;;) {
        GraphEvent e{};
        if (events_->GetEvent(&e.code, &e.param1, &e.param2, ms) != S_OK) return false;
        // Frees whatever the parameters own, so the copies kept in seen_ are good for comparing as
        // numbers, not for dereferencing.
        events_->FreeEventParams(e.code, e.param1, e.param2);
        seen_.push_back(e);
        if (e.code == code) {
            if (found != nullptr) *found = e;
            return true;
        }
    }
}

// No event is expected to carry code -1, so the loop records events until the queue is empty, and
// the zero timeout keeps it from waiting.
void TestGraph::Drain() { WaitFor(-1, 0); }

bool TestGraph::SawEvent(long code) const {
    for (const GraphEvent& e : seen_) {
        if (e.code == code) return true;
    }
    return false;
}

std::vector<CLSID> TestGraph::FilterClasses() {
    std::vector<CLSID> classes;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph_->EnumFilters(filters.Put()))) return classes;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        CLSID clsid{};
        filter->GetClassID(&clsid);
        classes.push_back(clsid);
        filter->Release();
    }
    return classes;
}

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir, int index) {
    ComPtr<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(pins.Put()))) return ComPtr<IPin>();
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        ComPtr<IPin> held(pin);
        PIN_DIRECTION d;
        // The index is counted down only on pins of the wanted direction: with pins in, out, out,
        // asking for output 1 returns the third pin.
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir && index-- == 0) return held;
    }
    return ComPtr<IPin>();
}

std::vector<std::u16string> PinNames(IBaseFilter* filter) {
    std::vector<std::u16string> names;
    ComPtr<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(pins.Put()))) return names;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_INFO info{};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            names.emplace_back(info.achName);
            // QueryPinInfo hands out a counted reference to the owning filter, which would
            // otherwise keep that filter alive.
            if (info.pFilter != nullptr) info.pFilter->Release();
        }
        pin->Release();
    }
    return names;
}

ComPtr<IPin> PinNamed(IBaseFilter* filter, const std::u16string& name) {
    ComPtr<IPin> found;
    // FindPin matches the pin's identifier, which a filter may define differently from the name
    // PinNames reports.
    if (filter != nullptr) filter->FindPin(name.c_str(), found.Put());
    return found;
}

ComPtr<IPin> PeerOf(IPin* pin) {
    ComPtr<IPin> peer;
    if (pin != nullptr) pin->ConnectedTo(peer.Put());
    return peer;
}

// Works depth first: for A to B to C, a call on A removes C, then B, and leaves A in the graph.
void TearDownDownstream(IGraphBuilder* graph, IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Put()))) return;
    pins->Reset();
    IPin* raw = nullptr;
    while (pins->Next(1, &raw, nullptr) == S_OK) {
        ComPtr<IPin> pin(raw);
        ComPtr<IPin> peer = PeerOf(pin.Get());
        if (!peer) continue;
        PIN_INFO info{};
        if (peer->QueryPinInfo(&info) != S_OK) break;
        ComPtr<IBaseFilter> downstream(info.pFilter);
        // A peer that is an output lies upstream; following it would lead the recursion back where
        // it came from.
        if (info.dir != PINDIR_INPUT) continue;
        TearDownDownstream(graph, downstream.Get());
        // Disconnect breaks only the pin it is given, so both ends need a call.
        graph->Disconnect(peer.Get());
        graph->Disconnect(pin.Get());
        if (graph->RemoveFilter(downstream.Get()) != S_OK) break;
    }
}


HRESULT SetOutputFile(IBaseFilter* writer, const std::string& path) {
    ComPtr<IFileSinkFilter> sink;
    HRESULT hr = writer->QueryInterface(IID_IFileSinkFilter, sink.PutVoid());
    if (FAILED(hr)) return hr;
    // The length -1 makes the count include the terminating null. A count of 0 means failure, and
    // the buffer then still has one unit.
    int units = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::u16string wide(units > 0 ? units : 1, u'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), units);
    return sink->SetFileName(wide.c_str(), nullptr);
}

std::vector<Bytes> MakeSourcePictures(int count, const std::string& dir, std::string* error) {
    const std::string raw = dir + "/source.bgr24";
    const dvmedia::avitest::CommandResult run = RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v " +
        std::to_string(count) + " -pix_fmt bgr24 -f rawvideo " + Quote(raw));
    std::vector<Bytes> pictures;
    const Bytes all = ReadFileBytes(raw);
    // A short file counts as failure too, since the slicing below relies on exactly `count` whole
    // frames.
    if (run.exitCode != 0 || all.size() != kBgr24Frame * count) {
        *error = "ffmpeg testsrc2 failed: " + run.err;
        return pictures;
    }
    for (int k = 0; k < count; ++k) {
        pictures.emplace_back(all.begin() + k * kBgr24Frame, all.begin() + (k + 1) * kBgr24Frame);
    }
    return pictures;
}

Bytes ToDib(const Bytes& topDownBgr24, int bits, bool bottomUp) {
    const size_t bytesPerPixel = bits / 8;
    // DIB rows are padded to a multiple of 4 bytes: 720 pixels at 24 bits give 2160, already a
    // multiple.
    const size_t stride = (kWidth * bits + 31) / 32 * 4;
    Bytes dib(stride * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* in = topDownBgr24.data() + static_cast<size_t>(y) * kWidth * 3;
        // Bottom-up stores the top row last: with 480 rows, row 0 lands in row 479.
        uint8_t* out = dib.data() + stride * (bottomUp ? kHeight - 1 - y : y);
        for (int x = 0; x < kWidth; ++x) {
            std::memcpy(out + x * bytesPerPixel, in + x * 3, 3);
            if (bytesPerPixel == 4) out[x * 4 + 3] = 0xFF;
        }
    }
    return dib;
}

double Psnr(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    const double mse = sum / a.size();
    // Identical input would divide by zero, so it scores a fixed 99. A difference of 1 in every
    // byte gives about 48.1 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The exit code is not looked at, so a failed decode shows up only as empty or short output.
Bytes DecodeVideoBgr24(const std::string& path) {
    const std::string out =
        RunCommand("ffmpeg -v error -i " + Quote(path) + " -map 0:v:0 -pix_fmt bgr24 -f rawvideo -").out;
    return Bytes(out.begin(), out.end());
}

Bytes ExtractAudio(const std::string& path) {
    const std::string out = RunCommand("ffmpeg -v error -i " + Quote(path) + " -map 0:a:0 -c:a copy -f s16le -").out;
    return Bytes(out.begin(), out.end());
}

Bytes FfmpegDvRoundTrip(const std::vector<Bytes>& pictures, const std::string& dir) {
    const std::string raw = dir + "/reference.bgr24";
    const std::string dvFile = dir + "/reference.dv";
    {
        // The inner scope closes and flushes the file before ffmpeg reads it.
        std::ofstream file(raw, std::ios::binary);
        for (const Bytes& p : pictures) file.write(reinterpret_cast<const char*>(p.data()), p.size());
    }
    RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 720x480 -r 30000/1001 -i " + Quote(raw) +
               " -pix_fmt yuv411p -c:v dvvideo -f dv " + Quote(dvFile));
    return DecodeVideoBgr24(dvFile);
}

}  // namespace mediatest
