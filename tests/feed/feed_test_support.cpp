#include "tests/feed/feed_test_support.h"

#include "common/dv_facts.h"
#include "tests/support/pin_lookup.h"

#include <dv_registry.h>

#include <filesystem>
#include <utility>
#include <stdlib.h>
#include <string.h>

FeedEnvironment::FeedEnvironment(bool registerModule) : m_com(m_registryDir.Path()) {
    m_module = LoadLibraryA(DV_TEST_PLUGIN_DIR "/DvFeed.ax");
    if (!m_module) return;
    m_registerResult = registerModule ? Register() : S_OK;
}

HRESULT FeedEnvironment::Register() const {
    auto registerServer = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(Export("DllRegisterServer"));
    return registerServer ? registerServer() : E_FAIL;
}

HRESULT FeedEnvironment::Unregister() const {
    auto unregisterServer = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(Export("DllUnregisterServer"));
    return unregisterServer ? unregisterServer() : E_FAIL;
}

FeedEnvironment::~FeedEnvironment() {
    if (m_module) FreeLibrary(m_module);
}

std::string FeedEnvironment::ModulePath() const {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(m_module, path, MAX_PATH);
    return path;
}

HRESULT FeedEnvironment::CanUnloadNow() const {
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(Export("DllCanUnloadNow"));
    return canUnload ? canUnload() : E_FAIL;
}

HRESULT FeedGraph::Build(const std::vector<CMediaType>& videoOffer, const std::vector<CMediaType>& audioOffer) {
    ComPtr<IBaseFilter> filter;
    HRESULT hr = CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  filter.PutVoid());
    if (FAILED(hr)) return hr;
    return BuildAround(std::move(filter), videoOffer, audioOffer);
}

HRESULT FeedGraph::BuildAround(ComPtr<IBaseFilter> filter, const std::vector<CMediaType>& videoOffer,
                               const std::vector<CMediaType>& audioOffer) {
    if (!filter) return E_POINTER;
    source = std::move(filter);
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph.PutVoid());
    if (FAILED(hr)) return hr;
    hr = graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    if (FAILED(hr)) return hr;
    hr = source->QueryInterface(IID_IDvFeedDeliver, deliver.PutVoid());
    if (FAILED(hr)) return hr;

    video = ComPtr<RecordingRenderer>::Adopt(RecordingRenderer::Create(MEDIATYPE_Video, videoOffer));
    audio = ComPtr<RecordingRenderer>::Adopt(RecordingRenderer::Create(MEDIATYPE_Audio, audioOffer));
    if (!video || !audio) return E_OUTOFMEMORY;
    if (FAILED(hr = graph->AddFilter(source.Get(), OLESTR("DvFeed")))) return hr;
    if (FAILED(hr = graph->AddFilter(video.Get(), OLESTR("Video renderer")))) return hr;
    if (FAILED(hr = graph->AddFilter(audio.Get(), OLESTR("Audio renderer")))) return hr;

    videoOut = dvtest::FindPinByInitial(source.Get(), PINDIR_OUTPUT, 'V');
    audioOut = dvtest::FindPinByInitial(source.Get(), PINDIR_OUTPUT, 'A');
    if (!videoOut || !audioOut) return E_FAIL;
    if (FAILED(hr = graph->ConnectDirect(videoOut.Get(), video->InputPin(), nullptr))) return hr;
    return graph->ConnectDirect(audioOut.Get(), audio->InputPin(), nullptr);
}

FeedGraph::~FeedGraph() {
    if (control) control->Stop();
    if (graph) {
        if (source) graph->RemoveFilter(source.Get());
        if (video) graph->RemoveFilter(video.Get());
        if (audio) graph->RemoveFilter(audio.Get());
    }
    deliver.Reset();
    videoOut.Reset();
    audioOut.Reset();
    source.Reset();
    video.Reset();
    audio.Reset();
    control.Reset();
    graph.Reset();
}

HRESULT FeedGraph::Pause() { return control->Pause(); }

HRESULT FeedGraph::Stop() { return control->Stop(); }

HRESULT FeedGraph::DeliverFrame(LONG k, size_t bytes, LONG limit) {
    std::vector<BYTE> frame = StampedFrame(k, bytes);
    return deliver->DeliverVideoFrame(frame.data(), static_cast<ULONG>(frame.size()), limit);
}

HRESULT FeedGraph::DeliverSound(LONG k, LONG limit) {
    std::vector<BYTE> sound = StampedSound(k);
    return DeliverSoundBytes(sound, static_cast<LONG>(sound.size()), limit);
}

HRESULT FeedGraph::DeliverSoundBytes(const std::vector<BYTE>& bytes, LONG length, LONG limit) {
    SoundBlock block(bytes.data());
    return deliver->DeliverAudioBlock(block.Block(), length, limit);
}

std::vector<BYTE> StampedFrame(LONG k, size_t bytes) {
    std::vector<BYTE> frame(bytes);
    for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<BYTE>((k * 7 + i) & 0xFF);
    if (bytes >= 4) memcpy(frame.data(), &k, 4);
    return frame;
}

bool IsStampedFrame(const std::vector<BYTE>& data, LONG k) { return data == StampedFrame(k, data.size()); }

BYTE SoundByteAt(int64_t n) { return static_cast<BYTE>((n * 31 + (n >> 9)) & 0xFF); }

int64_t SoundBytesBefore(LONG k) { return dv::AudioSamplesBefore(k, 32000) * dv::kAudioBlockAlign; }

std::vector<BYTE> StampedSound(LONG k) {
    int64_t first = SoundBytesBefore(k);
    std::vector<BYTE> sound(static_cast<size_t>(SoundBytesBefore(k + 1) - first));
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = SoundByteAt(first + static_cast<int64_t>(i));
    return sound;
}

CMediaType SmallVideoType(LONG width, LONG height, const GUID& subtype, WORD bitCount) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    memset(info, 0, sizeof(VIDEOINFOHEADER));
    info->AvgTimePerFrame = 333333;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = bitCount;
    info->bmiHeader.biCompression = BI_RGB;
    int64_t absHeight = height < 0 ? -static_cast<int64_t>(height) : height;
    int64_t bytes = (static_cast<int64_t>(width) * bitCount + 31) / 32 * 4 * absHeight;
    // Sizes beyond 32 bits are what tests of impossible pictures propose; they state 0.
    info->bmiHeader.biSizeImage = bytes <= 0xFFFFFFFFll ? static_cast<DWORD>(bytes) : 0;
    type.SetSampleSize(info->bmiHeader.biSizeImage);
    return type;
}
