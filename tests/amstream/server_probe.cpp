// A process of its own that creates the multimedia streaming classes through COM and reports,
// step by step, what that made the loader map: FFmpeg's demuxers (libavformat) and the
// platform's multimedia streaming server. Run by amstream_server_test, so that no other test
// has loaded anything before it looks. One "step value..." line per step.
#include <amstream.h>
#include <austream.h>
#include <dshow.h>
#include <objbase.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool Mapped(const char* name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

void ReportMaps(const char* step) {
    std::printf("%s demuxers=%d server=%d\n", step, Mapped("/libavformat.so") ? 1 : 0,
                Mapped("/" DV_AMSTREAM_SERVER_NAME) ? 1 : 0);
}

// HRESULT is a long: 64 bits wide in a 64-bit build, where a failure would print sign-extended.
void ReportResult(const char* step, HRESULT hr) {
    std::printf("%s 0x%08X\n", step, static_cast<unsigned>(static_cast<uint32_t>(hr)));
}

HRESULT Create(REFCLSID clsid, REFIID iid, IUnknown** object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(object));
}

HRESULT CreateAndRelease(REFCLSID clsid, REFIID iid) {
    IUnknown* object = nullptr;
    HRESULT hr = Create(clsid, iid, &object);
    if (object) object->Release();
    return hr;
}

}  // namespace

int main() {
    // The platform library this process runs on, as the loader found it.
    Dl_info info{};
    void* entry = dlsym(RTLD_DEFAULT, "CoCreateInstance");
    std::printf("platform %s\n", entry && dladdr(entry, &info) && info.dli_fname ? info.dli_fname : "?");
    ReportMaps("start");
    HRESULT hr = CoInitialize(nullptr);
    ReportResult("com", hr);
    if (FAILED(hr)) return 1;

    ReportResult("graph", CreateAndRelease(CLSID_FilterGraph, IID_IGraphBuilder));
    ReportMaps("after-graph");

    IUnknown* kept = nullptr;
    ReportResult("stream", Create(CLSID_AMMultiMediaStream, IID_IAMMultiMediaStream, &kept));
    ReportResult("audio-data", CreateAndRelease(CLSID_AMAudioData, IID_IAudioData));
    ReportMaps("after-create");

    // Nothing unloads the server, neither under a live object nor once they are all gone.
    CoFreeUnusedLibraries();
    ReportMaps("after-free");
    if (kept) {
        auto* stream = static_cast<IAMMultiMediaStream*>(kept);
        ReportResult("kept-stream", stream->Initialize(STREAMTYPE_READ, 0, nullptr));
        stream->Release();
    }
    CoFreeUnusedLibraries();
    ReportResult("stream-again", CreateAndRelease(CLSID_AMMultiMediaStream, IID_IAMMultiMediaStream));
    ReportMaps("at-end");
    CoUninitialize();
    return 0;
}
