// The multiplexer's writes from several inputs' threads: while one input's thread is inside a
// write downstream, a sample on another input is queued and its Receive returns without
// waiting; the thread writing takes what became ready meanwhile, and a write that fails
// fails every later Receive on any input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/dv_facts.h"
#include "platform/media/filters/video_media_types.h"
#include "tests/media/avi_file_expectations.h"
#include "tests/media/avi_test_support.h"
#include "tests/media/hresult_assertions.h"
#include "tests/media/media_test_graph.h"
#include "tests/media/test_source_filter.h"
#include "tests/support/handshake.h"

namespace mediatest {
namespace {

// {8C41E2D7-5A09-4F3B-B6E1-2D7F90A4C3E5}
const CLSID kHoldingSinkClsid = {0x8c41e2d7, 0x5a09, 0x4f3b, {0xb6, 0xe1, 0x2d, 0x7f, 0x90, 0xa4, 0xc3, 0xe5}};

// A file writer's stand-in: keeps the byte image the samples' positions describe. Armed, it
// holds the next sample it receives until the test releases it, with the result the test
// chooses for that write.
class CHoldingSinkPin : public CBaseInputPin {
public:
    CHoldingSinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr)
        : CBaseInputPin(TEXT("Holding sink pin"), filter, lock, phr, u"In") {}

    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt != nullptr && mt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    STDMETHODIMP Receive(IMediaSample* sample) override {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK) return hr;
        REFERENCE_TIME start = 0, stop = 0;
        BYTE* data = nullptr;
        if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&data))) return E_UNEXPECTED;
        const long length = sample->GetActualDataLength();
        if (start < 0 || length < 0) return E_UNEXPECTED;

        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_armed) {
            m_armed = false;
            m_holder = dvtest::KernelThreadId();
            m_holding = true;
            m_released.wait(lock, [this] { return m_release; });
            m_holding = false;
            if (FAILED(m_heldResult)) return m_heldResult;
        }
        const size_t end = static_cast<size_t>(start) + static_cast<size_t>(length);
        if (m_image.size() < end) m_image.resize(end);
        std::memcpy(m_image.data() + start, data, static_cast<size_t>(length));
        return S_OK;
    }

    STDMETHODIMP EndOfStream() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        return S_OK;
    }

    void HoldNextWrite(HRESULT result) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        m_release = false;
        m_heldResult = result;
    }
    void ReleaseWrite() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_release = true;
        m_released.notify_all();
    }
    bool Holding() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_holding;
    }
    pid_t Holder() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_holder;
    }
    bool Ended() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }
    Bytes Image() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_image;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_armed = false, m_holding = false, m_release = false, m_ended = false;
    HRESULT m_heldResult = S_OK;
    pid_t m_holder = 0;
    Bytes m_image;
};

class CHoldingSink : public CBaseFilter {
public:
    static CHoldingSink* Create() {
        HRESULT hr = S_OK;
        auto* sink = new CHoldingSink(&hr);
        sink->NonDelegatingAddRef();
        return sink;
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    CHoldingSinkPin* In() { return &m_pin; }
    IBaseFilter* AsFilter() { return this; }

private:
    explicit CHoldingSink(HRESULT* phr)
        : CBaseFilter(TEXT("Holding sink"), nullptr, &m_lock, kHoldingSinkClsid), m_pin(this, &m_lock, phr) {}

    CCritSec m_lock;
    CHoldingSinkPin m_pin;
};

CMediaType NtscDvType() {
    VIDEOINFOHEADER vih = dvmedia::MakeNtscDvVideoInfo();
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_dvsd);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(FALSE);
    type.SetSampleSize(static_cast<ULONG>(dv::kNtsc.bytesPerFrame));
    type.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof vih);
    return type;
}

Bytes Noise(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

bool Holds(const Bytes& image, const Bytes& part) {
    return std::search(image.begin(), image.end(), part.begin(), part.end()) != image.end();
}

// A push made on a thread of its own, as an encoder worker or the export's sound thread makes
// it; the test watches whether it has returned.
class PushThread {
public:
    template <class Pushes>
    explicit PushThread(Pushes pushes)
        : thread_([this, pushes] {
              tid_ = dvtest::KernelThreadId();
              result_ = pushes();
              done_ = true;
          }) {}
    ~PushThread() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    bool Done() const { return done_; }
    pid_t Tid() const { return tid_; }
    HRESULT Result() const { return result_; }

private:
    std::atomic<pid_t> tid_{0};
    std::atomic<HRESULT> result_{E_UNEXPECTED};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Video on the mux's first input, 16-bit stereo PCM in half-frame blocks on its second, the
// holding sink on its output. Half a frame of sound is what lets a block queued during a video
// write be due before the video frame that write belongs to.
class MuxWriteHandoffTest : public ::testing::Test {
protected:
    static constexpr int kFrames = 4;
    static constexpr size_t kSoundBlockBytes = 534 * dv::kAudioBlockAlign;

    void SetUp() override {
        ASSERT_TRUE(!dir_.Path().empty());
        platform_ = std::make_unique<TestPlatform>(dir_.Path());
        graph_ = std::make_unique<TestGraph>();
        ASSERT_TRUE(graph_->ok());
        for (int k = 0; k < kFrames; ++k) video_.push_back(Noise(dv::kNtsc.bytesPerFrame, 100 + k));
        for (int k = 0; k < 2 * kFrames; ++k) sound_.push_back(Noise(kSoundBlockBytes, 200 + k));

        source_ = CTestSource::Create({{u"Video Out", NtscDvType(), dv::kNtsc.bytesPerFrame},
                                       {u"Audio Out", PcmType32k(), 8192}});
        ASSERT_NE(source_, nullptr);
        sourceFilter_ = ComPtr<IBaseFilter>(source_->AsFilter());
        sink_ = CHoldingSink::Create();
        sinkFilter_ = ComPtr<IBaseFilter>(sink_->AsFilter());
        ASSERT_SUCCEEDED(graph_->AddFilter(sourceFilter_.Get(), u"source"));
        ASSERT_SUCCEEDED(graph_->AddFilter(sinkFilter_.Get(), u"sink"));
        mux_ = graph_->Add(CLSID_AviDest, u"mux");
        ASSERT_TRUE(mux_);
        ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(sourceFilter_.Get(), PINDIR_OUTPUT, 0).Get(),
                                               PinNamed(mux_.Get(), u"Input 01").Get()));
        ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(sourceFilter_.Get(), PINDIR_OUTPUT, 1).Get(),
                                               PinNamed(mux_.Get(), u"Input 02").Get()));
        ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(mux_.Get(), PINDIR_OUTPUT).Get(),
                                               PinOf(sinkFilter_.Get(), PINDIR_INPUT).Get()));
        ASSERT_SUCCEEDED(graph_->Run());
    }
    void TearDown() override {
        if (sink_) sink_->In()->ReleaseWrite();
        video_thread_.reset();
        sound_thread_.reset();
        if (graph_) graph_->Stop();
        mux_ = sourceFilter_ = sinkFilter_ = ComPtr<IBaseFilter>();
        graph_.reset();
        platform_.reset();
    }

    HRESULT PushVideo(int k) {
        const REFERENCE_TIME frame = dv::kNtsc.avgTimePerFrame;
        return source_->Out(0)->Push(video_[k].data(), video_[k].size(), k * frame, (k + 1) * frame);
    }
    HRESULT PushSound(int k) {
        const REFERENCE_TIME half = dv::kNtsc.avgTimePerFrame / 2;
        return source_->Out(1)->Push(sound_[k].data(), sound_[k].size(), k * half, (k + 1) * half);
    }

    // Frame 0 and sound block 0 in; frame 0 written, block 0 left queued. Then frame 1 arrives
    // on a thread of its own, which writes block 0 and is held inside that write.
    void HoldAVideoThreadInAWrite(HRESULT heldResult) {
        ASSERT_SUCCEEDED(PushVideo(0));
        ASSERT_SUCCEEDED(PushSound(0));
        sink_->In()->HoldNextWrite(heldResult);
        video_thread_ = std::make_unique<PushThread>([this] { return PushVideo(1); });
        ASSERT_TRUE(dvtest::Eventually([this] { return sink_->In()->Holding(); }))
            << "frame 1 did not bring sound block 0 downstream";
        ASSERT_EQ(sink_->In()->Holder(), video_thread_->Tid());
    }

    // Sound blocks [first, last) on a thread of its own; true when it returns while the video
    // thread's write is still held.
    bool SoundReturnsDuringTheHeldWrite(int first, int last) {
        sound_thread_ = std::make_unique<PushThread>([this, first, last] {
            for (int k = first; k < last; ++k) {
                const HRESULT hr = PushSound(k);
                if (hr != S_OK) return hr;
            }
            return S_OK;
        });
        const bool returned = dvtest::Eventually([this] { return sound_thread_->Done(); });
        return returned && sink_->In()->Holding();
    }

    dvtest::TempDir dir_;
    std::unique_ptr<TestPlatform> platform_;
    std::unique_ptr<TestGraph> graph_;
    CTestSource* source_ = nullptr;   // owned through sourceFilter_
    CHoldingSink* sink_ = nullptr;    // owned through sinkFilter_
    ComPtr<IBaseFilter> sourceFilter_, sinkFilter_, mux_;
    std::vector<Bytes> video_, sound_;
    std::unique_ptr<PushThread> video_thread_, sound_thread_;
};

TEST_F(MuxWriteHandoffTest, SoundQueuedDuringAVideoWriteIsWrittenByThatThreadAndTheFileIsWhole) {
    ASSERT_NO_FATAL_FAILURE(HoldAVideoThreadInAWrite(S_OK));
    const bool returned = SoundReturnsDuringTheHeldWrite(1, 3);
    EXPECT_TRUE(returned) << "a sound sample waited for the video thread's write downstream";
    sink_->In()->ReleaseWrite();
    sound_thread_->Join();
    video_thread_->Join();
    EXPECT_EQ(sound_thread_->Result(), S_OK);
    ASSERT_EQ(video_thread_->Result(), S_OK);

    // Block 1 is due before frame 1: the video thread wrote it, with nothing pushed since.
    const Bytes image = sink_->In()->Image();
    EXPECT_TRUE(Holds(image, sound_[0]));
    EXPECT_TRUE(Holds(image, sound_[1])) << "the block queued during the write never went downstream";
    EXPECT_TRUE(Holds(image, video_[1]));
    EXPECT_FALSE(Holds(image, sound_[2])) << "block 2 is due after frame 1, which is the last frame in";

    for (int k = 2; k < kFrames; ++k) {
        ASSERT_SUCCEEDED(PushVideo(k));
        ASSERT_SUCCEEDED(PushSound(2 * k - 1));
        ASSERT_SUCCEEDED(PushSound(2 * k));
    }
    ASSERT_SUCCEEDED(PushSound(2 * kFrames - 1));
    ASSERT_SUCCEEDED(source_->Out(0)->End());
    ASSERT_SUCCEEDED(source_->Out(1)->End());
    ASSERT_TRUE(sink_->In()->Ended());

    std::vector<std::vector<const Bytes*>> expected(2);
    for (const Bytes& frame : video_) expected[0].push_back(&frame);
    for (const Bytes& block : sound_) expected[1].push_back(&block);
    dvmedia::avitest::ExpectLayoutHolds(
        sink_->In()->Image(), {dvmedia::avitest::DvVideoDesc(), dvmedia::avitest::PcmDesc(32000, 2, 16)},
        expected, dvmedia::AviWriterConfig{});
}

TEST_F(MuxWriteHandoffTest, AFailedWriteWhileSoundWasQueuedFailsEveryLaterReceive) {
    ASSERT_NO_FATAL_FAILURE(HoldAVideoThreadInAWrite(STG_E_MEDIUMFULL));
    const bool returned = SoundReturnsDuringTheHeldWrite(1, 3);
    EXPECT_TRUE(returned) << "a sound sample waited for the video thread's write downstream";
    sink_->In()->ReleaseWrite();
    sound_thread_->Join();
    video_thread_->Join();
    EXPECT_EQ(video_thread_->Result(), STG_E_MEDIUMFULL) << "the Receive whose write failed";

    EXPECT_EQ(PushSound(3), STG_E_MEDIUMFULL);
    EXPECT_EQ(PushVideo(2), STG_E_MEDIUMFULL);
    EXPECT_EQ(PushSound(4), STG_E_MEDIUMFULL);
    GraphEvent abort{};
    ASSERT_TRUE(graph_->WaitFor(EC_ERRORABORT, static_cast<long>(dvtest::kHandshakeBound.count()), &abort));
    EXPECT_EQ(static_cast<HRESULT>(abort.param1), STG_E_MEDIUMFULL);
    EXPECT_FALSE(Holds(sink_->In()->Image(), sound_[1])) << "nothing is written after the failure";
}

}  // namespace
}  // namespace mediatest
