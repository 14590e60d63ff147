// How much CPU DvFeed's two streaming threads use while the host renders nothing: DvFeed
// (loaded through COM from the plug-in folder) feeds two null renderers in a paused graph of
// the platform's run time, no delivery comes, and the process's CPU time is measured over a
// few seconds. For scale, the same measure is taken of one thread polling a flag and the
// tick counter, the way a stream that spins on its hand-over would.
//   feed_idle PLUGIN_DIR [SECONDS]
#include <streams.h>

#include "feed/dvfeed_deliver.h"

#include <dv_registry.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

// {7F3A1C55-0B2E-4D6F-8A9C-3E5F7A9C1D2B}
const CLSID kNullRendererClsid = {0x7f3a1c55, 0x0b2e, 0x4d6f, {0x8a, 0x9c, 0x3e, 0x5f, 0x7a, 0x9c, 0x1d, 0x2b}};

// A renderer that accepts one major type and drops what it receives.
class NullRenderer : public CBaseFilter {
public:
    explicit NullRenderer(const GUID& major)
        : CBaseFilter(nullptr, nullptr, &m_lock, kNullRendererClsid), m_pin(this, &m_lock, major) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    IPin* Input() { return &m_pin; }

private:
    class Pin : public CBaseInputPin {
    public:
        Pin(CBaseFilter* filter, CCritSec* lock, const GUID& major)
            : CBaseInputPin(nullptr, filter, lock, nullptr, OLESTR("Input")), m_major(major) {}
        HRESULT CheckMediaType(const CMediaType* type) override { return *type->Type() == m_major ? S_OK : S_FALSE; }

    private:
        GUID m_major;
    };
    CCritSec m_lock;
    Pin m_pin;
};

double ProcessCpuSeconds() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the process used over `seconds` of wall time while `during` runs alongside.
template <class F>
double CpuOver(double seconds, F during) {
    double before = ProcessCpuSeconds();
    during(seconds);
    return ProcessCpuSeconds() - before;
}

IPin* PinNumbered(IBaseFilter* filter, const WCHAR* id) {
    IPin* pin = nullptr;
    filter->FindPin(id, &pin);
    return pin;
}

int Fail(const char* what, HRESULT hr) {
    fprintf(stderr, "feed_idle: %s failed (0x%08x)\n", what, static_cast<unsigned>(hr));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: feed_idle PLUGIN_DIR [SECONDS]\n");
        return 2;
    }
    const std::string module = std::string(argv[1]) + "/DvFeed.ax";
    const double seconds = argc > 2 ? atof(argv[2]) : 3.0;

    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "feed-idle-XXXXXX").string();
    const char* dir = mkdtemp(&pattern[0]);
    if (!dir) return Fail("mkdtemp", E_FAIL);
    setenv("DV_REGISTRY", (std::string(dir) + "/registry").c_str(), 1);
    DvRegistryReset();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    HMODULE feed = LoadLibraryA(module.c_str());
    if (!feed) return Fail("loading DvFeed.ax", E_FAIL);
    auto registerServer = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(feed, "DllRegisterServer"));
    HRESULT hr = registerServer ? registerServer() : E_FAIL;
    if (FAILED(hr)) return Fail("DllRegisterServer", hr);

    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IBaseFilter* source = nullptr;
    if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph))))
        return Fail("creating the filter graph", hr);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    if (FAILED(hr = CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&source))))
        return Fail("creating DvFeed", hr);
    auto* video = new NullRenderer(MEDIATYPE_Video);
    auto* audio = new NullRenderer(MEDIATYPE_Audio);
    video->AddRef();
    audio->AddRef();
    graph->AddFilter(source, OLESTR("DvFeed"));
    graph->AddFilter(video, OLESTR("video"));
    graph->AddFilter(audio, OLESTR("audio"));
    IPin* videoOut = PinNumbered(source, OLESTR("1"));
    IPin* audioOut = PinNumbered(source, OLESTR("2"));
    if (FAILED(hr = graph->ConnectDirect(videoOut, video->Input(), nullptr))) return Fail("connecting video", hr);
    if (FAILED(hr = graph->ConnectDirect(audioOut, audio->Input(), nullptr))) return Fail("connecting audio", hr);

    // The graph before pausing, for the floor of an idle process.
    double stoppedCpu = CpuOver(seconds, [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); });
    if (FAILED(hr = control->Pause())) return Fail("pausing", hr);
    double pausedCpu = CpuOver(seconds, [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); });
    control->Stop();

    double spinCpu = CpuOver(seconds, [](double s) {
        std::atomic<bool> ready{false};
        std::thread poller([&] {
            DWORD start = GetTickCount();
            while (!ready.load(std::memory_order_acquire) && GetTickCount() - start < static_cast<DWORD>(s * 1000)) {
            }
        });
        poller.join();
    });

    printf("DvFeed idle, %.1f s each (process CPU time, user + system):\n", seconds);
    printf("  graph stopped:                        %7.3f s  (%5.1f %% of one core)\n", stoppedCpu, 100 * stoppedCpu / seconds);
    printf("  graph paused, both streams waiting:   %7.3f s  (%5.1f %% of one core)\n", pausedCpu, 100 * pausedCpu / seconds);
    printf("  for scale, one thread polling a flag: %7.3f s  (%5.1f %% of one core)\n", spinCpu, 100 * spinCpu / seconds);

    graph->RemoveFilter(source);
    graph->RemoveFilter(video);
    graph->RemoveFilter(audio);
    videoOut->Release();
    audioOut->Release();
    source->Release();
    video->Release();
    audio->Release();
    control->Release();
    graph->Release();
    FreeLibrary(feed);
    CoUninitialize();
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
