// What the DvFeed tests share: a per-test environment (its own registry file, COM, the
// module loaded from the plug-in folder and registered), a graph of the platform's filter
// graph manager with DvFeed feeding two recording renderers, and the stamped test content.
#pragma once

#include "tests/support/com_registry.h"
#include "tests/support/temp_dir.h"

#include "common/com_ptr.h"
#include "tests/feed/recording_renderer.h"

#include "feed/dvfeed_deliver.h"

#include <string>
#include <vector>

// A fresh registry file and COM on this thread for the test's lifetime, and DvFeed.ax loaded
// (LoadLibraryA, so its entry point ran) and registered in that registry.
class FeedEnvironment {
public:
    // `registerModule` false leaves the registry empty (the module is still loaded).
    explicit FeedEnvironment(bool registerModule = true);
    ~FeedEnvironment();

    bool Ready() const { return m_module && SUCCEEDED(m_registerResult); }
    HRESULT Register() const;
    HRESULT Unregister() const;
    HRESULT RegisterResult() const { return m_registerResult; }
    HMODULE Module() const { return m_module; }
    std::string ModulePath() const;
    FARPROC Export(const char* name) const { return GetProcAddress(m_module, name); }
    HRESULT CanUnloadNow() const;

private:
    dvtest::TempDir m_registryDir;  // outlives the destructor's body, so it goes last
    dvtest::ScopedComRegistry m_com;
    HMODULE m_module = nullptr;
    HRESULT m_registerResult = E_FAIL;
};

// DvFeed in a platform filter graph, its video pin into one recording renderer and its audio
// pin into another.
class FeedGraph {
public:
    // The renderers propose these types when connecting (none: DvFeed's own are used).
    HRESULT Build(const std::vector<CMediaType>& videoOffer = {}, const std::vector<CMediaType>& audioOffer = {});
    // The same around a DvFeed filter the test made itself (its classes compiled in).
    HRESULT BuildAround(ComPtr<IBaseFilter> filter, const std::vector<CMediaType>& videoOffer = {},
                        const std::vector<CMediaType>& audioOffer = {});
    ~FeedGraph();

    HRESULT Pause();
    HRESULT Stop();

    // Frame k's stamped picture, `bytes` long, delivered with `limit`.
    HRESULT DeliverFrame(LONG k, size_t bytes, LONG limit);
    // Frame k's sound: the stamped bytes of the running sound stream for that frame.
    HRESULT DeliverSound(LONG k, LONG limit);
    // `length` bytes of arbitrary sound, through the host's pointer chain.
    HRESULT DeliverSoundBytes(const std::vector<BYTE>& bytes, LONG length, LONG limit);

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> source;
    ComPtr<IDvFeedDeliver> deliver;
    ComPtr<IPin> videoOut, audioOut;
    ComPtr<RecordingRenderer> video;
    ComPtr<RecordingRenderer> audio;
};

// The picture of frame k: its index in the first four bytes, then a pattern of k.
std::vector<BYTE> StampedFrame(LONG k, size_t bytes);
bool IsStampedFrame(const std::vector<BYTE>& data, LONG k);
// The sound of frame k at 32000 Hz: AudioSamplesInFrame bytes x 4 of a stream whose byte n
// is a function of n, so any loss, repeat or reorder shows.
std::vector<BYTE> StampedSound(LONG k);
BYTE SoundByteAt(int64_t n);
int64_t SoundBytesBefore(LONG k);

// A 20 x 20 RGB32 video type: the smallest picture DvFeed accepts, for fast tests.
CMediaType SmallVideoType(LONG width = 20, LONG height = 20, const GUID& subtype = MEDIASUBTYPE_RGB32,
                          WORD bitCount = 32);
// The host's audio block: reading it as DeliverAudioBlock does leads to `bytes`.
class SoundBlock {
public:
    explicit SoundBlock(const BYTE* bytes) : m_bytes(bytes), m_holder(&m_bytes) {}
    BYTE* Block() { return reinterpret_cast<BYTE*>(&m_holder); }

private:
    const BYTE* m_bytes;
    const BYTE** m_holder;
};
