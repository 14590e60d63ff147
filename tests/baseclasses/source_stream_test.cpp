// CSource and CSourceStream: pins numbered from 1, the streaming thread's life across pause
// and stop, and how the buffer loop ends: by FillBuffer's S_FALSE (end of stream), by its
// error (end of stream and EC_ERRORABORT), or by a delivery that downstream refuses.
#include "tests/baseclasses/test_filters.h"

#include "tests/feed/recording_renderer.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>

#include "tests/support/handshake.h"

namespace {

class SourceStream : public ::testing::Test {
protected:
    void TearDown() override {
        if (source) {
            source->Stop();
            source->OutputStream()->Disconnect();
            source->JoinFilterGraph(nullptr, nullptr);
            source->Release();
        }
        if (renderer) {
            renderer->Stop();
            renderer->InputPin()->Disconnect();
            renderer->Release();
        }
    }
    void Make(ScriptedSource::FillScript fill, HRESULT threadCreateResult = S_OK) {
        source = ScriptedSource::Create(std::move(fill), threadCreateResult);
        renderer = RecordingRenderer::Create(MEDIATYPE_Audio);
        ASSERT_EQ(source->JoinFilterGraph(sink.AsGraph(), OLESTR("source")), S_OK);
        ASSERT_EQ(source->OutputStream()->Connect(renderer->InputPin(), nullptr), S_OK);
        ASSERT_EQ(renderer->Pause(), S_OK);
    }
    // A script: samples 0 .. count-1 carry their index, then `last`.
    static ScriptedSource::FillScript Samples(int count, HRESULT last = S_FALSE) {
        return [count, last](int call, IMediaSample* sample) -> HRESULT {
            if (call >= count) return last;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            data[0] = static_cast<BYTE>(call);
            sample->SetActualDataLength(1);
            return S_OK;
        };
    }
    // `fill`, telling `thread` which kernel thread runs it: the streaming thread.
    static ScriptedSource::FillScript OnThread(std::atomic<pid_t>* thread, ScriptedSource::FillScript fill) {
        return [thread, fill](int call, IMediaSample* sample) {
            *thread = dvtest::KernelThreadId();
            return fill(call, sample);
        };
    }
    // Once the streaming thread has filled a sample, true when it goes to sleep: its loop is
    // over and it waits for the next command.
    static bool LoopEnds(const std::atomic<pid_t>& thread) {
        return dvtest::Eventually([&] { return thread.load() != 0; }) && dvtest::ThreadBlocks(thread);
    }

    RecordingEventSink sink;
    ScriptedSource* source = nullptr;
    RecordingRenderer* renderer = nullptr;
};

TEST_F(SourceStream, FillBufferFalseEndsTheStreamWithEndOfStream) {
    Make(Samples(3));
    ASSERT_EQ(source->Pause(), S_OK);
    ASSERT_TRUE(renderer->WaitForEndOfStream());
    std::vector<ReceivedSample> samples = renderer->Samples();
    ASSERT_EQ(samples.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(samples[static_cast<size_t>(i)].data, std::vector<BYTE>{static_cast<BYTE>(i)});
    EXPECT_EQ(source->OutputStream()->fillCalls.load(), 4);
    EXPECT_TRUE(sink.Events().empty());
    // The thread waits for the next command: stopping still works.
    EXPECT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(source->OutputStream()->threadsDestroyed.load(), 1);
}

TEST_F(SourceStream, AFillBufferErrorEndsTheStreamAndAborts) {
    Make(Samples(2, E_OUTOFMEMORY));
    ASSERT_EQ(source->Pause(), S_OK);
    ASSERT_TRUE(renderer->WaitForEndOfStream());
    EXPECT_EQ(renderer->SampleCount(), 2u);
    ASSERT_EQ(source->Stop(), S_OK);
    std::vector<RecordingEventSink::Event> events = sink.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, EC_ERRORABORT);
    EXPECT_EQ(events[0].param1, static_cast<LONG_PTR>(E_OUTOFMEMORY));
}

TEST_F(SourceStream, ADeliveryDownstreamRefusesEndsTheLoop) {
    std::atomic<pid_t> streamThread{0};
    Make(OnThread(&streamThread, Samples(1000)));
    renderer->FailReceiveWith(E_FAIL);
    ASSERT_EQ(source->Pause(), S_OK);
    // One fill, one refused delivery, and the loop is over.
    ASSERT_TRUE(LoopEnds(streamThread)) << "the loop never ended";
    ASSERT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(source->OutputStream()->fillCalls.load(), 1);
    EXPECT_EQ(renderer->EndOfStreamCount(), 0);
    std::vector<RecordingEventSink::Event> events = sink.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, EC_ERRORABORT);
    EXPECT_EQ(events[0].param1, static_cast<LONG_PTR>(E_FAIL));
}

TEST_F(SourceStream, AFlushingPeerEndsTheLoopWithoutAnError) {
    std::atomic<pid_t> streamThread{0};
    Make(OnThread(&streamThread, Samples(1000)));
    ASSERT_EQ(renderer->InputPin()->BeginFlush(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    ASSERT_TRUE(LoopEnds(streamThread)) << "the loop never ended";
    ASSERT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(source->OutputStream()->fillCalls.load(), 1);
    EXPECT_TRUE(sink.Events().empty());
}

TEST_F(SourceStream, EachPauseFromStoppedStartsAThread) {
    Make(Samples(0));
    ASSERT_EQ(source->Pause(), S_OK);
    ASSERT_TRUE(renderer->WaitForEndOfStream(1));
    ASSERT_EQ(source->Stop(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    ASSERT_TRUE(renderer->WaitForEndOfStream(2));
    ASSERT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(source->OutputStream()->threadsCreated.load(), 2);
    EXPECT_EQ(source->OutputStream()->threadsDestroyed.load(), 2);
}

TEST_F(SourceStream, AThreadThatCannotStartFailsThePause) {
    Make(Samples(5), E_ABORT);
    EXPECT_EQ(source->Pause(), E_ABORT);
    EXPECT_FALSE(source->OutputStream()->ThreadExists());
    EXPECT_EQ(source->OutputStream()->fillCalls.load(), 0);
}

TEST_F(SourceStream, RunAfterPauseKeepsStreaming) {
    // Paused, the stream sends one sample; the next three only once the filters run.
    CAMEvent running(TRUE);
    Make([&](int call, IMediaSample* sample) -> HRESULT {
        if (call >= 4) return S_FALSE;
        if (call >= 1 && !running.Wait(static_cast<DWORD>(dvtest::kHandshakeBound.count()))) return E_FAIL;
        sample->SetActualDataLength(1);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        data[0] = static_cast<BYTE>(call);
        return S_OK;
    });
    ASSERT_EQ(source->Pause(), S_OK);
    ASSERT_TRUE(renderer->WaitForSamples(1));
    ASSERT_EQ(renderer->Run(0), S_OK);
    ASSERT_EQ(source->Run(0), S_OK);
    running.Set();
    ASSERT_TRUE(renderer->WaitForEndOfStream());
    EXPECT_EQ(renderer->SampleCount(), 4u);
    EXPECT_TRUE(sink.Events().empty());
}

TEST(SourcePins, PinsAreNumberedFromOneAndFoundByNumber) {
    ScriptedSource* source = ScriptedSource::Create([](int, IMediaSample*) { return S_FALSE; });
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetPinCount(), 1);
    LPWSTR id = nullptr;
    ASSERT_EQ(source->OutputStream()->QueryId(&id), S_OK);
    EXPECT_EQ(id[0], '1');
    EXPECT_EQ(id[1], 0);
    CoTaskMemFree(id);
    IPin* pin = nullptr;
    ASSERT_EQ(source->FindPin(OLESTR("1"), &pin), S_OK);
    EXPECT_EQ(pin, static_cast<IPin*>(source->OutputStream()));
    pin->Release();
    EXPECT_EQ(source->FindPin(OLESTR("0"), &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(source->FindPin(OLESTR("2"), &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(source->FindPin(OLESTR("1x"), &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(source->FindPinNumber(source->OutputStream()), 0);
    EXPECT_EQ(source->FindPinNumber(nullptr), -1);

    IEnumPins* pins = nullptr;
    ASSERT_EQ(source->EnumPins(&pins), S_OK);
    // Deleting the stream takes it out of the filter; a live enumerator notices.
    delete source->OutputStream();
    EXPECT_EQ(source->GetPinCount(), 0);
    EXPECT_EQ(pins->Next(1, &pin, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Next(1, &pin, nullptr), S_FALSE);
    pins->Release();
    source->Release();
}

TEST(SourcePins, EnumeratorsWalkSkipAndClone) {
    ScriptedSource* source = ScriptedSource::Create([](int, IMediaSample*) { return S_FALSE; });
    IEnumPins* pins = nullptr;
    ASSERT_EQ(source->EnumPins(&pins), S_OK);
    EXPECT_EQ(pins->Skip(2), S_FALSE);
    ASSERT_EQ(pins->Reset(), S_OK);
    IEnumPins* clone = nullptr;
    ASSERT_EQ(pins->Clone(&clone), S_OK);
    IPin* pin = nullptr;
    ULONG fetched = 0;
    EXPECT_EQ(clone->Next(1, &pin, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    pin->Release();
    EXPECT_EQ(clone->Next(1, &pin, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(pins->Next(1, &pin, nullptr), S_OK) << "the clone kept its own place";
    pin->Release();
    IPin* two[2];
    EXPECT_EQ(pins->Next(2, two, nullptr), E_INVALIDARG) << "a count above 1 needs fetched";
    clone->Release();
    pins->Release();
    source->Release();
}

}  // namespace
