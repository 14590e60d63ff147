// The multimedia stream on real DV AVI files, driven the way the importer drives it: frames at
// the host's positions (100 units of 1/2997 s a frame) compared with ffmpeg's decode of the
// same frame, and sound read in fifth-of-a-second updates compared byte for byte with
// ffmpeg's extraction.
#include <amstream.h>
#include <dshow.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/amstream/media_files.h"
#include "tests/amstream/odml_file.h"
#include "tests/amstream/rgb_surface.h"
#include "common/com_ptr.h"
#include "platform/support/single_interface_object.h"
#include "tests/support/com_registry.h"
#include "tests/support/temp_dir.h"

namespace amstreamtest {
namespace {

// The wide path as the importer makes it: the platform's own conversion of the code page.
std::u16string Wide(const std::string& path) {
    WCHAR wide[MAX_PATH] = {};
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0) return u"";
    return std::u16string(reinterpret_cast<const char16_t*>(wide));
}

class MultiMediaStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(MediaFilesProblem(), "");
        com_ = std::make_unique<dvtest::ScopedComRegistry>(dir_.Path());
        ASSERT_TRUE(com_->Ready());
    }
    void TearDown() override { com_.reset(); }

    dvtest::TempDir dir_;
    std::unique_ptr<dvtest::ScopedComRegistry> com_;

    // The importer's open: a DirectDraw object of normal level, a multimedia stream on its own
    // graph with a primary video stream on that object and a primary audio stream.
    ComPtr<IAMMultiMediaStream> Open(const std::string& path, HRESULT expected = S_OK) {
        ComPtr<IDirectDraw> dd;
        EXPECT_EQ(DirectDrawCreate(nullptr, dd.Put(), nullptr), DD_OK);
        EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        ComPtr<IAMMultiMediaStream> mms;
        EXPECT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAMMultiMediaStream, mms.PutVoid()),
                  S_OK);
        if (!mms) return mms;
        EXPECT_EQ(mms->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, nullptr), S_OK);
        EXPECT_EQ(mms->AddMediaStream(dd.Get(), &MSPID_PrimaryVideo, 0, nullptr), S_OK);
        EXPECT_EQ(mms->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), S_OK);
        EXPECT_EQ(mms->OpenFile(reinterpret_cast<LPCWSTR>(Wide(path).c_str()), 0), expected);
        return mms;
    }

    static void Seek(IAMMultiMediaStream* mms, double seconds) {
        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(mms->GetFilterGraph(graph.Put()), S_OK);
        ComPtr<IMediaPosition> position = graph.Query<IMediaPosition>(IID_IMediaPosition);
        ASSERT_TRUE(position);
        ASSERT_EQ(position->put_CurrentPosition(seconds), S_OK);
    }

    // The importer's frame request: a 720 x 480 RGB24 system-memory surface, a sample on it,
    // the graph positioned at `units` / 2997 s, a synchronous update, the surface read back.
    static std::string FrameAt(IAMMultiMediaStream* mms, int units, HRESULT* updated = nullptr) {
        ComPtr<IMediaStream> stream;
        EXPECT_EQ(mms->GetMediaStream(MSPID_PrimaryVideo, stream.Put()), S_OK);
        ComPtr<IDirectDrawMediaStream> video = stream.Query<IDirectDrawMediaStream>(IID_IDirectDrawMediaStream);
        if (!video) return {};
        ComPtr<IDirectDraw> dd;
        EXPECT_EQ(video->GetDirectDraw(dd.Put()), S_OK);
        DDSURFACEDESC desc = RgbDesc(720, 480, 24);
        ComPtr<IDirectDrawSurface> surface;
        EXPECT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DD_OK);
        EXPECT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
        ComPtr<IDirectDrawStreamSample> sample;
        EXPECT_EQ(video->CreateSample(surface.Get(), nullptr, 0, sample.Put()), S_OK);
        if (!sample) return {};
        Seek(mms, units / 2997.0);
        HRESULT hr = sample->Update(0, nullptr, nullptr, 0);
        if (updated) *updated = hr;
        DDSURFACEDESC locked{};
        locked.dwSize = sizeof locked;
        EXPECT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
        std::string picture(static_cast<const char*>(locked.lpSurface), kFrameBytes);
        surface->Unlock(nullptr);
        return picture;
    }

    // The importer's audio request: fifth-of-a-second reads on one sample, each started with
    // an event and waited for at most 2000 ms, positioned at start / bytes per second. It
    // stops at the first short read, which only the end of the sound gives.
    static std::string SoundAt(IAMMultiMediaStream* mms, int64_t startByte, size_t count) {
        ComPtr<IMediaStream> stream;
        EXPECT_EQ(mms->GetMediaStream(MSPID_PrimaryAudio, stream.Put()), S_OK);
        ComPtr<IAudioMediaStream> audio = stream.Query<IAudioMediaStream>(IID_IAudioMediaStream);
        if (!audio) return {};
        WAVEFORMATEX format{};
        EXPECT_EQ(audio->GetFormat(&format), S_OK);
        const DWORD bps = format.nAvgBytesPerSec;
        const DWORD chunk = bps / 5;
        ComPtr<IAudioData> data;
        EXPECT_EQ(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData,
                                   data.PutVoid()),
                  S_OK);
        std::vector<BYTE> buffer(chunk);
        EXPECT_EQ(data->SetFormat(&format), S_OK);
        EXPECT_EQ(data->SetBuffer(chunk, buffer.data(), 0), S_OK);
        EXPECT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
        ComPtr<IAudioStreamSample> sample;
        EXPECT_EQ(audio->CreateSample(data.Get(), 0, sample.Put()), S_OK);
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        std::string out;
        double t = static_cast<double>(startByte) / bps;
        while (true) {
            Seek(mms, t);
            HRESULT hr = sample->Update(0, event, nullptr, 0);
            if (hr != MS_S_PENDING) break;
            if (WaitForSingleObject(event, 2000) == WAIT_TIMEOUT) break;
            DWORD actual = 0;
            EXPECT_EQ(data->GetInfo(nullptr, nullptr, &actual), S_OK);
            if (actual == 0) break;
            out.append(reinterpret_cast<const char*>(buffer.data()), std::min<size_t>(actual, count - out.size()));
            if (out.size() % chunk == 0) t += 0.2;
            if (out.size() == count || actual < chunk) break;
        }
        CloseHandle(event);
        return out;
    }
};

std::string ReferenceFrame(const std::string& pictures, int k) {
    return pictures.substr(size_t(k) * kFrameBytes, kFrameBytes);
}

// The reference decode comes from the machine's own (64-bit) ffmpeg, while the platform runs
// the i386 build of the same libraries, whose SIMD code rounds a few samples differently: a
// picture matches when at most a thousandth of its bytes differ, by at most 4 levels. Any two
// neighbouring frames of the test pattern differ far more than that.
struct PictureDifference {
    size_t differing = 0;
    int largest = 0;
    bool Matches() const { return differing <= kFrameBytes / 1000 && largest <= 4; }
};

PictureDifference Compare(const std::string& got, const std::string& want) {
    PictureDifference d;
    if (got.size() != want.size()) {
        d.differing = SIZE_MAX;
        return d;
    }
    for (size_t i = 0; i < got.size(); ++i) {
        int step = std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i])));
        if (step) ++d.differing;
        d.largest = std::max(d.largest, step);
    }
    return d;
}

::testing::AssertionResult SamePicture(const std::string& got, const std::string& want) {
    PictureDifference d = Compare(got, want);
    if (d.Matches()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d.differing << " bytes differ, by up to " << d.largest;
}

struct FileCase {
    const char* label;
    const MediaFile& (*file)();
};
const FileCase kFiles[] = {
    {"type-2 48 kHz", &Type2At48k},
    {"type-2 32 kHz", &Type2At32k},
    {"type-1", &Type1At48k},
    {"type-2 OpenDML", &Type2OpenDml},
    {"type-2 by dvgrab", &Type2ByDvgrab},  // its sound's own index cannot seek
};

TEST_F(MultiMediaStreamTest, NeighbouringFramesAreTooDifferentToPassForEachOther) {
    const MediaFile& file = Type2At48k();
    for (int k = 0; k + 1 < file.frames; ++k) {
        ASSERT_FALSE(Compare(ReferenceFrame(file.Pictures(), k), ReferenceFrame(file.Pictures(), k + 1)).Matches()) << k;
    }
}

TEST_F(MultiMediaStreamTest, HostPositionHundredTimesKGivesFrameK) {
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.label);
        const MediaFile& file = c.file();
        ComPtr<IAMMultiMediaStream> mms = Open(file.path);
        ASSERT_TRUE(mms);
        // In order, then backwards and scattered: each positioning must land on its frame.
        const int last = file.frames - 1;
        const int order[] = {0, 1, 2, 3, 29, 30, last, last - 1, 17, 4, 31, 5};
        for (int k : order) {
            HRESULT updated = E_FAIL;
            const std::string picture = FrameAt(mms.Get(), 100 * k, &updated);
            ASSERT_EQ(updated, S_OK) << "frame " << k;
            ASSERT_TRUE(SamePicture(picture, ReferenceFrame(file.Pictures(), k))) << "frame " << k;
        }
    }
}

TEST_F(MultiMediaStreamTest, FramesOfEveryRiffOfAnOpenDmlFile) {
    const OdmlFile& odml = MultiRiffOdmlFile();
    ASSERT_EQ(odml.problem, "");
    ComPtr<IAMMultiMediaStream> mms = Open(odml.path);
    ASSERT_TRUE(mms);
    for (int k : {0, 7, 8, 9, 23, 39, 38, 12}) {
        HRESULT updated = E_FAIL;
        const std::string picture = FrameAt(mms.Get(), 100 * k, &updated);
        ASSERT_EQ(updated, S_OK) << k;
        ASSERT_TRUE(SamePicture(picture, ReferenceFrame(odml.pictures, k))) << "frame " << k;
    }
    EXPECT_TRUE(SoundAt(mms.Get(), 0, odml.sound.size()) == odml.sound);
}

TEST_F(MultiMediaStreamTest, NoFrameBeyondTheEnd) {
    const MediaFile& file = Type2At48k();
    ComPtr<IAMMultiMediaStream> mms = Open(file.path);
    HRESULT updated = E_FAIL;
    FrameAt(mms.Get(), 100 * file.frames, &updated);
    EXPECT_EQ(updated, MS_S_ENDOFSTREAM);
    FrameAt(mms.Get(), 100 * (file.frames - 1), &updated);
    EXPECT_EQ(updated, S_OK);
}

TEST_F(MultiMediaStreamTest, SoundIsByteExactFromTheStart) {
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.label);
        const MediaFile& file = c.file();
        ComPtr<IAMMultiMediaStream> mms = Open(file.path);
        ASSERT_TRUE(mms);
        const std::string sound = SoundAt(mms.Get(), 0, file.sound.size());
        ASSERT_EQ(sound.size(), file.sound.size());
        EXPECT_TRUE(sound == file.sound);
    }
}

// Positions that fall inside packets and inside DV frames, in a scattered order.
TEST_F(MultiMediaStreamTest, SoundIsByteExactFromAnySample) {
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.label);
        const MediaFile& file = c.file();
        ComPtr<IAMMultiMediaStream> mms = Open(file.path);
        ASSERT_TRUE(mms);
        const int64_t samples = static_cast<int64_t>(file.sound.size() / 4);
        for (int64_t sample : {samples / 2, int64_t{1}, int64_t{1601}, samples / 3 + 7, samples - 100, int64_t{0}}) {
            const size_t count = std::min<size_t>(30000, file.sound.size() - size_t(sample) * 4);
            const std::string sound = SoundAt(mms.Get(), sample * 4, count);
            ASSERT_EQ(sound.size(), count) << "sample " << sample;
            EXPECT_TRUE(sound == file.sound.substr(size_t(sample) * 4, count)) << "sample " << sample;
        }
    }
}

TEST_F(MultiMediaStreamTest, AudioFormatIsTheFilesOwnRate) {
    struct Case { const MediaFile& (*file)(); DWORD rate; };
    for (const Case& c : {Case{&Type2At48k, 48000}, Case{&Type2At32k, 32000}, Case{&Type1At48k, 48000}}) {
        ComPtr<IAMMultiMediaStream> mms = Open(c.file().path);
        ComPtr<IMediaStream> stream;
        ASSERT_EQ(mms->GetMediaStream(MSPID_PrimaryAudio, stream.Put()), S_OK);
        ComPtr<IAudioMediaStream> audio = stream.Query<IAudioMediaStream>(IID_IAudioMediaStream);
        ASSERT_TRUE(audio);
        WAVEFORMATEX format{};
        ASSERT_EQ(audio->GetFormat(&format), S_OK);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nSamplesPerSec, c.rate);
        EXPECT_EQ(format.nChannels, 2);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.nAvgBytesPerSec, c.rate * 4);
    }
}

// Past the end an update answers at once and sets no event: a waiting caller times out.
TEST_F(MultiMediaStreamTest, AudioUpdateAtTheEndSignalsNothing) {
    const MediaFile& file = Type2At48k();
    ComPtr<IAMMultiMediaStream> mms = Open(file.path);
    ComPtr<IMediaStream> stream;
    ASSERT_EQ(mms->GetMediaStream(MSPID_PrimaryAudio, stream.Put()), S_OK);
    ComPtr<IAudioMediaStream> audio = stream.Query<IAudioMediaStream>(IID_IAudioMediaStream);
    WAVEFORMATEX format{};
    ASSERT_EQ(audio->GetFormat(&format), S_OK);
    ComPtr<IAudioData> data;
    ASSERT_EQ(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData, data.PutVoid()), S_OK);
    ASSERT_EQ(data->SetFormat(&format), S_OK);
    ASSERT_EQ(data->SetBuffer(4096, nullptr, 0), S_OK);
    ComPtr<IAudioStreamSample> sample;
    ASSERT_EQ(audio->CreateSample(data.Get(), 0, sample.Put()), S_OK);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(sample->Update(0, event, nullptr, 0), MS_E_NOTRUNNING);
    ASSERT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
    Seek(mms.Get(), static_cast<double>(file.sound.size() / 4) / 48000.0);
    EXPECT_EQ(sample->Update(0, event, nullptr, 0), MS_S_ENDOFSTREAM);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(sample->CompletionStatus(0, 0), MS_S_ENDOFSTREAM);
    // A pending update is waited for through CompletionStatus as well as its event.
    Seek(mms.Get(), 0.5);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), MS_S_PENDING);
    EXPECT_EQ(sample->CompletionStatus(COMPSTAT_WAIT, INFINITE), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    DWORD actual = 0;
    ASSERT_EQ(data->GetInfo(nullptr, nullptr, &actual), S_OK);
    EXPECT_EQ(actual, 4096u);
    // The read the sound ends in brings its last bytes and says it is the end: read again at
    // the same time it would only bring those bytes once more.
    const size_t last = 1000;
    Seek(mms.Get(), static_cast<double>(file.sound.size() / 4 - last) / 48000.0);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), MS_S_PENDING);
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(sample->CompletionStatus(0, 0), MS_S_ENDOFSTREAM);
    BYTE* bytes = nullptr;
    ASSERT_EQ(data->GetInfo(nullptr, &bytes, &actual), S_OK);
    ASSERT_EQ(actual, last * 4);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(bytes), actual) == file.sound.substr(file.sound.size() - actual));
    CloseHandle(event);
}

// An audio data object of the test's own records on which thread the stream fills it, and
// whether COM is initialised there. Counted like any COM object: the streaming thread may let
// go of the sample, and with it the data, after the test has ended.
class RecordingAudioData final : public dvsupport::SingleInterfaceObject<IAudioData> {
public:
    explicit RecordingAudioData(const WAVEFORMATEX& format)
        : SingleInterfaceObject(IID_IAudioData, &IID_IMemoryData), format_(format), buffer_(4096) {}
    STDMETHODIMP SetBuffer(DWORD, BYTE*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetInfo(DWORD* length, BYTE** data, DWORD* actual) override {
        fillThread = GetCurrentThreadId();
        // S_FALSE: the thread already has its apartment.
        comOnFillThread = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(comOnFillThread)) CoUninitialize();
        if (length) *length = static_cast<DWORD>(buffer_.size());
        if (data) *data = buffer_.data();
        if (actual) *actual = 0;
        return S_OK;
    }
    STDMETHODIMP SetActual(DWORD) override { return S_OK; }
    STDMETHODIMP GetFormat(WAVEFORMATEX* format) override {
        *format = format_;
        return S_OK;
    }
    STDMETHODIMP SetFormat(const WAVEFORMATEX*) override { return E_NOTIMPL; }

    DWORD fillThread = 0;
    HRESULT comOnFillThread = E_FAIL;

private:
    ~RecordingAudioData() override = default;

    WAVEFORMATEX format_;
    std::vector<BYTE> buffer_;
};

TEST_F(MultiMediaStreamTest, PendingAudioUpdatesRunOnAStreamingThreadWithCom) {
    ComPtr<IAMMultiMediaStream> mms = Open(Type2At48k().path);
    ComPtr<IMediaStream> stream;
    ASSERT_EQ(mms->GetMediaStream(MSPID_PrimaryAudio, stream.Put()), S_OK);
    ComPtr<IAudioMediaStream> audio = stream.Query<IAudioMediaStream>(IID_IAudioMediaStream);
    WAVEFORMATEX format{};
    ASSERT_EQ(audio->GetFormat(&format), S_OK);
    ComPtr<RecordingAudioData> data = ComPtr<RecordingAudioData>::Adopt(new RecordingAudioData(format));
    ComPtr<IAudioStreamSample> sample;
    ASSERT_EQ(audio->CreateSample(data.Get(), 0, sample.Put()), S_OK);
    ASSERT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), MS_S_PENDING);
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_NE(data->fillThread, GetCurrentThreadId());
    EXPECT_EQ(data->comOnFillThread, S_FALSE);
    // Synchronous: on the caller's thread.
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(data->fillThread, GetCurrentThreadId());
    CloseHandle(event);
    sample.Reset();
}

TEST_F(MultiMediaStreamTest, SamplesMustMatchTheStream) {
    ComPtr<IAMMultiMediaStream> mms = Open(Type2At32k().path);
    ComPtr<IMediaStream> stream;
    ASSERT_EQ(mms->GetMediaStream(MSPID_PrimaryAudio, stream.Put()), S_OK);
    ComPtr<IAudioMediaStream> audio = stream.Query<IAudioMediaStream>(IID_IAudioMediaStream);
    ComPtr<IAudioData> data;
    ASSERT_EQ(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData, data.PutVoid()), S_OK);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    ASSERT_EQ(data->SetFormat(&format), S_OK);
    ComPtr<IAudioStreamSample> sample;
    EXPECT_EQ(audio->CreateSample(data.Get(), 0, sample.Put()), MS_E_INCOMPATIBLE);

    ASSERT_EQ(mms->GetMediaStream(MSPID_PrimaryVideo, stream.Put()), S_OK);
    ComPtr<IDirectDrawMediaStream> video = stream.Query<IDirectDrawMediaStream>(IID_IDirectDrawMediaStream);
    ComPtr<IDirectDraw> dd;
    ASSERT_EQ(video->GetDirectDraw(dd.Put()), S_OK);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = 360;
    desc.dwHeight = 240;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    ComPtr<IDirectDrawSurface> half;
    ASSERT_EQ(dd->CreateSurface(&desc, half.Put(), nullptr), DD_OK);
    ComPtr<IDirectDrawStreamSample> videoSample;
    EXPECT_EQ(video->CreateSample(half.Get(), nullptr, 0, videoSample.Put()), MS_E_INCOMPATIBLE);
    // A sample of the stream's own making has the stream's format.
    ASSERT_EQ(video->CreateSample(nullptr, nullptr, 0, videoSample.Put()), S_OK);
    ComPtr<IDirectDrawSurface> own;
    RECT rect{};
    ASSERT_EQ(videoSample->GetSurface(own.Put(), &rect), S_OK);
    EXPECT_EQ(rect.right, 720);
    EXPECT_EQ(rect.bottom, 480);
}

TEST_F(MultiMediaStreamTest, AudioDataKeepsToItsBuffer) {
    ComPtr<IAudioData> data;
    ASSERT_EQ(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData, data.PutVoid()), S_OK);
    DWORD length = 0, actual = 0;
    BYTE* pointer = nullptr;
    EXPECT_EQ(data->GetInfo(&length, &pointer, &actual), MS_E_NOTINIT);
    BYTE buffer[64];
    ASSERT_EQ(data->SetBuffer(sizeof buffer, buffer, 0), S_OK);
    ASSERT_EQ(data->GetInfo(&length, &pointer, &actual), S_OK);
    EXPECT_EQ(length, sizeof buffer);
    EXPECT_EQ(pointer, buffer);
    EXPECT_EQ(data->SetActual(65), E_INVALIDARG);
    EXPECT_EQ(data->SetActual(64), S_OK);
    EXPECT_EQ(data->SetBuffer(0, buffer, 0), E_INVALIDARG);
    WAVEFORMATEX notPcm{3, 2, 48000, 384000, 8, 32, 0};
    EXPECT_EQ(data->SetFormat(&notPcm), E_INVALIDARG);
}

TEST_F(MultiMediaStreamTest, OpenRefusesWhatItCannotRead) {
    Open(ScratchFile("no-such-file.avi"), VFW_E_NOT_FOUND);
    const std::string text = ScratchFile("text.avi");
    ASSERT_TRUE(WriteWhole(text, "not a RIFF file"));
    Open(text, VFW_E_INVALID_FILE_FORMAT);
}

// The demuxers open exactly the file named, whatever characters (beyond the BMP too) it holds;
// a name that is no text is refused, as replacing its broken part would name another file.
TEST_F(MultiMediaStreamTest, OpenTakesAnyNameButNoBrokenText) {
    const MediaFile& file = Type2At48k();
    const std::string named = ScratchFile("caf\xC3\xA9 \xF0\x9F\x8E\xAC \xE6\x98\xA0.avi");
    ASSERT_TRUE(WriteWhole(named, ReadWhole(file.path)));
    ComPtr<IAMMultiMediaStream> mms = Open(named);
    ASSERT_TRUE(mms);
    EXPECT_TRUE(SamePicture(FrameAt(mms.Get(), 100), ReferenceFrame(file.Pictures(), 1)));

    const std::u16string real = Wide(file.path);
    ASSERT_FALSE(real.empty());
    struct Case {
        const char* label;
        std::u16string name;
    } cases[] = {
        {"empty", u""},
        {"a lone high surrogate at the end", real + u'\xD83C'},
        {"a lone low surrogate before the name", u'\xDFAC' + real},
        {"two high surrogates", u"\xD83C\xD83C" + real},
    };
    for (const Case& c : cases) {
        ComPtr<IAMMultiMediaStream> refused;
        ASSERT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAMMultiMediaStream, refused.PutVoid()),
                  S_OK);
        ASSERT_EQ(refused->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, nullptr), S_OK);
        ASSERT_EQ(refused->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), S_OK);
        EXPECT_EQ(refused->OpenFile(reinterpret_cast<LPCWSTR>(c.name.c_str()), 0), E_INVALIDARG) << c.label;
    }
}

// A cut file is read as far as it goes, then ends; nothing past its end is touched.
TEST_F(MultiMediaStreamTest, TruncatedFileEndsWhereItIsCut) {
    const MediaFile& file = Type2At48k();
    const std::string bytes = ReadWhole(file.path);
    const std::string path = ScratchFile("cut.avi");
    ASSERT_TRUE(WriteWhole(path, bytes.substr(0, bytes.size() / 2)));
    ComPtr<IAMMultiMediaStream> mms = Open(path);
    ASSERT_TRUE(mms);
    int delivered = 0;
    for (int k = 0; k < file.frames; ++k) {
        HRESULT updated = E_FAIL;
        const std::string picture = FrameAt(mms.Get(), 100 * k, &updated);
        if (updated != S_OK) break;
        ASSERT_TRUE(SamePicture(picture, ReferenceFrame(file.Pictures(), k))) << k;
        ++delivered;
    }
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, file.frames);
    const std::string sound = SoundAt(mms.Get(), 0, file.sound.size());
    EXPECT_LT(sound.size(), file.sound.size());
    EXPECT_TRUE(sound == file.sound.substr(0, sound.size()));
}

}  // namespace
}  // namespace amstreamtest
