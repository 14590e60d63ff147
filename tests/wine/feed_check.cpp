#include "tests/wine/feed_check.h"

#include <dshow.h>
#include <objbase.h>

#include <string.h>

#include <vector>

#include "tests/support/pin_lookup.h"
#include "tests/wine/checks.h"
#include "common/com_ptr.h"
#include "common/dv_facts.h"
#include "feed/dvfeed_deliver.h"
#include "tests/wine/wine_host.h"

namespace {

// The system's Null Renderer (qedit), which discards what it receives at each sample's time.
// {C1F400A4-3F08-11D3-9F0B-006008039E37}
const CLSID kNullRenderer = {
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

ComPtr<IBaseFilter> AddNullRenderer(IGraphBuilder* graph, LPCWSTR name, Checks& checks) {
    ComPtr<IBaseFilter> renderer;
    HRESULT hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  renderer.PutVoid());
    if (!checks.Expect(SUCCEEDED(hr), "Wine's null renderer cannot be created (0x%08lx)", hr))
        return {};
    checks.Expect(SUCCEEDED(graph->AddFilter(renderer.Get(), name)), "null renderer not added");
    return renderer;
}

void ConnectToRenderer(IGraphBuilder* graph, IBaseFilter* source, WCHAR initial,
                       IBaseFilter* renderer, Checks& checks) {
    ComPtr<IPin> out = dvtest::FindPinByInitial(source, PINDIR_OUTPUT, initial);
    ComPtr<IPin> in = dvtest::FindPinByInitial(renderer, PINDIR_INPUT, 0);
    if (!checks.Expect(out && in, "no pins to connect for stream %c", char(initial))) return;
    const HRESULT hr = graph->Connect(out.Get(), in.Get());
    checks.Expect(SUCCEEDED(hr), "stream %c does not connect to a null renderer (0x%08lx)",
                  char(initial), hr);
}

void NoteRendererCounts(IBaseFilter* renderer, const char* what, int frames, Checks& checks) {
    ComPtr<IQualProp> quality;
    if (FAILED(renderer->QueryInterface(IID_IQualProp, quality.PutVoid()))) {
        checks.Note("%s renderer has no IQualProp; its sample count is not checked", what);
        return;
    }
    int drawn = -1, dropped = -1;
    if (FAILED(quality->get_FramesDrawn(&drawn)) ||
        FAILED(quality->get_FramesDroppedInRenderer(&dropped))) {
        checks.Note("%s renderer does not count its samples", what);
        return;
    }
    checks.Expect(drawn + dropped == frames,
                  "%s renderer took %d samples (%d drawn, %d dropped), want %d", what,
                  drawn + dropped, drawn, dropped, frames);
}

}  // namespace

int CheckFeedInWineGraph(int frames) {
    Checks checks("feed");
    if (FAILED(CoInitialize(nullptr))) {
        checks.Expect(false, "COM does not start");
        return checks.Finish();
    }
    {
        ComPtr<IGraphBuilder> graph;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGraphBuilder, graph.PutVoid());
        if (!checks.Expect(SUCCEEDED(hr), "no filter graph (0x%08lx)", hr)) {
            CoUninitialize();
            return checks.Finish();
        }
        ComPtr<IBaseFilter> source;
        hr = CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              source.PutVoid());
        if (checks.Expect(SUCCEEDED(hr), "DvFeed cannot be created through COM (0x%08lx)", hr)) {
            checks.Expect(SUCCEEDED(graph->AddFilter(source.Get(), L"DvFeed")),
                          "DvFeed not added to the graph");
            ComPtr<IDvFeedDeliver> delivery;
            checks.Expect(SUCCEEDED(source.QueryInto(IID_IDvFeedDeliver, &delivery)),
                          "no IDvFeedDeliver");
            ComPtr<IBaseFilter> video = AddNullRenderer(graph.Get(), L"Video", checks);
            ComPtr<IBaseFilter> sound = AddNullRenderer(graph.Get(), L"Sound", checks);
            if (video) ConnectToRenderer(graph.Get(), source.Get(), L'V', video.Get(), checks);
            if (sound) ConnectToRenderer(graph.Get(), source.Get(), L'A', sound.Get(), checks);

            ComPtr<IMediaControl> control = graph.Query<IMediaControl>(IID_IMediaControl);
            ComPtr<IMediaEvent> events = graph.Query<IMediaEvent>(IID_IMediaEvent);
            if (!checks.Failed() && control && events && delivery) {
                hr = control->Run();
                checks.Expect(SUCCEEDED(hr), "the graph does not run (0x%08lx)", hr);
                std::vector<uint8_t> block(size_t(host::kAudioBlockBytes));
                int videoRefused = 0, soundRefused = 0;
                for (int frame = 0; frame < frames; ++frame) {
                    std::vector<uint8_t> picture = WineHost::Rgb24Of(frame);
                    if (delivery->DeliverVideoFrame(picture.data(), ULONG(picture.size()),
                                                    frames) != S_OK)
                        ++videoRefused;
                    const std::vector<uint8_t> sound = WineHost::SoundOf(frame);
                    uint8_t* holder = block.data() + 4;
                    uint8_t* bytes = block.data() + 8;
                    memcpy(block.data(), &holder, 4);
                    memcpy(holder, &bytes, 4);
                    memcpy(bytes, sound.data(), sound.size());
                    if (delivery->DeliverAudioBlock(block.data(), LONG(sound.size()), frames) !=
                        S_OK)
                        ++soundRefused;
                }
                checks.Expect(videoRefused == 0, "%d of %d pictures refused", videoRefused, frames);
                checks.Expect(soundRefused == 0, "%d of %d sound blocks refused", soundRefused,
                              frames);
                long code = 0;
                hr = events->WaitForCompletion(20000, &code);
                checks.Expect(hr == S_OK && code == EC_COMPLETE,
                              "no completion after the last frame (0x%08lx, event %ld)", hr, code);
                // Past the limit a delivery is refused at once rather than waiting.
                std::vector<uint8_t> picture = WineHost::Rgb24Of(frames);
                hr = delivery->DeliverVideoFrame(picture.data(), ULONG(picture.size()), frames);
                checks.Expect(hr == VFW_E_WRONG_STATE, "a picture past the limit gives 0x%08lx",
                              hr);
                control->Stop();
                if (video) NoteRendererCounts(video.Get(), "video", frames, checks);
                if (sound) NoteRendererCounts(sound.Get(), "sound", frames, checks);
            }
        }
    }
    CoUninitialize();
    return checks.Finish();
}
