// The connection protocol between a CBaseOutputPin and a CBaseInputPin (the recording
// renderer), connected directly: which types are tried in which order, refusals that leave
// both sides unconnected, the allocator choice, and what the input pin lets through.
#include "tests/baseclasses/test_filters.h"

#include "tests/feed/recording_renderer.h"

#include <gtest/gtest.h>

namespace {

class PinConnection : public ::testing::Test {
protected:
    void TearDown() override {
        if (output) {
            output->Stop();
            output->OutputPin()->Disconnect();
            output->Release();
        }
        if (input) {
            input->Stop();
            input->InputPin()->Disconnect();
            input->Release();
        }
    }
    void Make(std::vector<CMediaType> outputAccepts, std::vector<CMediaType> outputOffers,
              std::vector<CMediaType> inputOffers, const GUID& inputMajor = MEDIATYPE_Audio) {
        output = OutputFilter::Create(std::move(outputAccepts), std::move(outputOffers));
        input = RecordingRenderer::Create(inputMajor, inputOffers);
    }
    HRESULT Connect(const AM_MEDIA_TYPE* type = nullptr) { return output->OutputPin()->Connect(input->InputPin(), type); }
    HRESULT PauseBoth() {
        HRESULT hr = input->Pause();
        return FAILED(hr) ? hr : output->Pause();
    }

    OutputFilter* output = nullptr;
    RecordingRenderer* input = nullptr;
};

const CMediaType kFirst = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, 1);
const CMediaType kSecond = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, 2);
const CMediaType kThird = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, 3);

TEST_F(PinConnection, TheReceivingPinsTypesComeFirst) {
    Make({}, {kFirst}, {kSecond});
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_EQ(input->ConnectedType(), kSecond);
    EXPECT_EQ(output->OutputPin()->CurrentMediaType(), kSecond);
}

TEST_F(PinConnection, OwnTypesComeFirstWhenThePinSaysSo) {
    Make({}, {kFirst}, {kSecond});
    output->OutputPin()->TryMyTypesFirst();
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_EQ(input->ConnectedType(), kFirst);
}

TEST_F(PinConnection, RefusedTypesAreSkippedAndOwnTypesTriedNext) {
    Make({kThird}, {kThird}, {kFirst, kSecond});
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_EQ(input->ConnectedType(), kThird);
}

TEST_F(PinConnection, APartialTypeNarrowsTheCandidates) {
    Make({}, {}, {TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_RGB24), kSecond});
    CMediaType partial(&MEDIATYPE_Audio);
    partial.SetSubtype(&MEDIASUBTYPE_PCM);
    ASSERT_EQ(Connect(&partial), S_OK);
    EXPECT_EQ(input->ConnectedType(), kSecond);
}

TEST_F(PinConnection, AFullTypeIsTheOnlyOneTried) {
    Make({kFirst}, {kFirst}, {kFirst});
    EXPECT_TRUE(FAILED(Connect(&kSecond)));
    ASSERT_EQ(Connect(&kFirst), S_OK);
    EXPECT_EQ(input->ConnectedType(), kFirst);
}

TEST_F(PinConnection, NoCommonTypeLeavesBothUnconnected) {
    Make({kFirst}, {kFirst}, {kSecond}, MEDIATYPE_Video);
    EXPECT_TRUE(FAILED(Connect()));
    IPin* peer = nullptr;
    EXPECT_EQ(output->OutputPin()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(input->InputPin()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    AM_MEDIA_TYPE type;
    EXPECT_EQ(output->OutputPin()->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(output->OutputPin()->Allocator(), nullptr);
}

TEST_F(PinConnection, PinsOfOneDirectionDoNotConnect) {
    Make({}, {kFirst}, {});
    OutputFilter* other = OutputFilter::Create({}, {kFirst});
    EXPECT_EQ(output->OutputPin()->Connect(other->OutputPin(), &kFirst), VFW_E_INVALID_DIRECTION);
    other->Release();
}

TEST_F(PinConnection, ConnectedPinsKnowEachOtherAndTheType) {
    Make({}, {kFirst}, {});
    ASSERT_EQ(Connect(), S_OK);
    IPin* peer = nullptr;
    ASSERT_EQ(output->OutputPin()->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer, input->InputPin());
    peer->Release();
    AM_MEDIA_TYPE type;
    ASSERT_EQ(output->OutputPin()->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(CMediaType(type), kFirst);
    FreeMediaType(type);
    EXPECT_EQ(Connect(), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(input->InputPin()->ReceiveConnection(output->OutputPin(), &kFirst), VFW_E_ALREADY_CONNECTED);
}

TEST_F(PinConnection, NothingDisconnectsWhileTheFilterRuns) {
    Make({}, {kFirst}, {});
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(PauseBoth(), S_OK);
    EXPECT_EQ(output->OutputPin()->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(output->Stop(), S_OK);
    EXPECT_EQ(output->OutputPin()->Disconnect(), S_OK);
    EXPECT_EQ(output->OutputPin()->Disconnect(), S_FALSE);
}

TEST_F(PinConnection, TheInputPinsAllocatorIsUsedWhenItServes) {
    Make({}, {kFirst}, {});
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(output->OutputPin()->allocatorsOffered.size(), 1u);
    ALLOCATOR_PROPERTIES props = input->AllocatorProperties();
    EXPECT_EQ(props.cbBuffer, 64);
    EXPECT_EQ(props.cBuffers, 1);
}

TEST_F(PinConnection, AnAllocatorOfItsOwnWhenTheInputPinsDoesNot) {
    Make({}, {kFirst}, {});
    output->OutputPin()->RefuseFirstAllocator();
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(output->OutputPin()->allocatorsOffered.size(), 2u);
    EXPECT_NE(output->OutputPin()->allocatorsOffered[0], output->OutputPin()->allocatorsOffered[1]);
    EXPECT_EQ(output->OutputPin()->Allocator(), output->OutputPin()->allocatorsOffered[1]);
    EXPECT_EQ(input->AllocatorProperties().cbBuffer, 64) << "the input pin was told of the new one";
}

TEST_F(PinConnection, PausingCommitsTheAllocatorAndStoppingDecommitsIt) {
    Make({}, {kFirst}, {});
    ASSERT_EQ(Connect(), S_OK);
    IMediaSample* sample = nullptr;
    EXPECT_TRUE(FAILED(output->OutputPin()->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)));
    ASSERT_EQ(PauseBoth(), S_OK);
    ASSERT_EQ(output->OutputPin()->GetDeliveryBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetSize(), 64);
    EXPECT_EQ(output->OutputPin()->Deliver(sample), S_OK);
    sample->Release();
    EXPECT_EQ(input->SampleCount(), 1u);
    ASSERT_EQ(output->Stop(), S_OK);
    EXPECT_TRUE(FAILED(output->OutputPin()->GetDeliveryBuffer(&sample, nullptr, nullptr, 0)));
}

TEST_F(PinConnection, TheInputPinRefusesSamplesWhileStoppedOrFlushing) {
    Make({}, {kFirst}, {});
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(output->Pause(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(output->OutputPin()->GetDeliveryBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(output->OutputPin()->Deliver(sample), VFW_E_WRONG_STATE) << "the renderer is stopped";
    ASSERT_EQ(input->Pause(), S_OK);
    ASSERT_EQ(input->InputPin()->BeginFlush(), S_OK);
    EXPECT_EQ(output->OutputPin()->Deliver(sample), S_FALSE);
    ASSERT_EQ(input->InputPin()->EndFlush(), S_OK);
    EXPECT_EQ(output->OutputPin()->Deliver(sample), S_OK);
    sample->Release();
    EXPECT_EQ(input->SampleCount(), 1u);
    EXPECT_EQ(output->OutputPin()->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(input->EndOfStreamCount(), 1);
}

TEST_F(PinConnection, ASampleOfARefusedTypeIsARunTimeError) {
    Make({}, {kFirst}, {});
    RecordingEventSink sink;
    ASSERT_EQ(input->JoinFilterGraph(sink.AsGraph(), OLESTR("renderer")), S_OK);
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(PauseBoth(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(output->OutputPin()->GetDeliveryBuffer(&sample, nullptr, nullptr, 0), S_OK);
    CMediaType video = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
    ASSERT_EQ(sample->SetMediaType(&video), S_OK);
    EXPECT_EQ(output->OutputPin()->Deliver(sample), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(output->OutputPin()->Deliver(sample), VFW_E_RUNTIME_ERROR) << "until flushed or stopped";
    sample->Release();
    std::vector<RecordingEventSink::Event> events = sink.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, EC_ERRORABORT);
    EXPECT_EQ(input->SampleCount(), 0u);
    input->JoinFilterGraph(nullptr, nullptr);
}

}  // namespace
