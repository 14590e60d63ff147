// DvFeed's format negotiation, seen through its pins: the types it offers, the types it
// accepts (QueryAccept runs CheckMediaType), what a connection stores, and the buffers it
// asks for.
#include "tests/feed/feed_test_support.h"

#include "common/dv_facts.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

// Checks the two output pins of the filter from outside, through COM interfaces, in two stages.
// The first fixture creates the bare filter, finds its pins by the ids "1" and "2", and questions
// them without connecting anything; the second builds a whole graph with recording renderers and
// reads back the agreed type and buffer properties. The acceptance tests are tables: a helper
// makes an acceptable type, a variation changes it, and the row holds the answer expected from
// QueryAccept. In both fixtures the environment has to be ready before COM objects are created.
class FeedNegotiation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.Ready());
        ASSERT_EQ(CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   filter.PutVoid()),
                  S_OK);
        ASSERT_EQ(filter->FindPin(OLESTR("1"), videoPin.Put()), S_OK);
        ASSERT_EQ(filter->FindPin(OLESTR("2"), audioPin.Put()), S_OK);
    }
    // The pin's offered types, each copied into a CMediaType.
    static std::vector<CMediaType> Offered(IPin* pin) {
        // A failed EnumMediaTypes gives an empty list, which the callers catch with their fatal
        // check that the size is 1.
        std::vector<CMediaType> types;
        ComPtr<IEnumMediaTypes> e;
        if (FAILED(pin->EnumMediaTypes(e.Put()))) return types;
        AM_MEDIA_TYPE* type = nullptr;
        while (e->Next(1, &type, nullptr) == S_OK) {
            // The CMediaType constructor makes its own copy of the format block, so the
            // enumerator's allocation can be freed on the next line without leaving the stored
            // type with a dangling pointer.
            types.emplace_back(*type);
            DeleteMediaType(type);
        }
        return types;
    }

    // Members are destroyed in reverse order: the pins go first, then the filter, and the
    // environment last, so it outlives the COM pointers.
    FeedEnvironment env;
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> videoPin, audioPin;
};

TEST_F(FeedNegotiation, VideoOffersRgb24At720x480Only) {
    std::vector<CMediaType> types = Offered(videoPin.Get());
    ASSERT_EQ(types.size(), 1u);
    const CMediaType& type = types[0];
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB24);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    // 720 pixels x 3 bytes = 2160 bytes a row, already a multiple of 4 and so without padding;
    // 2160 x 480 rows = 1036800.
    EXPECT_EQ(type.lSampleSize, 1036800u);
    EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
    // The whole VIDEOINFO, colour table included, and not just the 88-byte VIDEOINFOHEADER. The
    // check is fatal because the memcmp below reads that many bytes from the pin's block.
    ASSERT_EQ(type.cbFormat, 1128u);
    VIDEOINFO expected;
    // memset also clears the structure's padding bytes, which the byte-for-byte comparison below
    // includes.
    memset(&expected, 0, sizeof(expected));
    expected.AvgTimePerFrame = 333333;
    expected.bmiHeader.biSize = 40;
    expected.bmiHeader.biWidth = 720;
    expected.bmiHeader.biHeight = 480;
    expected.bmiHeader.biPlanes = 1;
    expected.bmiHeader.biBitCount = 24;
    expected.bmiHeader.biCompression = BI_RGB;
    expected.bmiHeader.biSizeImage = 1036800;
    EXPECT_EQ(memcmp(type.pbFormat, &expected, sizeof(expected)), 0) << "every other byte is zero";
}

TEST_F(FeedNegotiation, AudioOffers16BitStereoPcmAt32kHzOnly) {
    std::vector<CMediaType> types = Offered(audioPin.Get());
    ASSERT_EQ(types.size(), 1u);
    const CMediaType& type = types[0];
    EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_PCM);
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    // One second of sound: 32000 sample frames x 4 bytes. The buffers the pin asks for do not
    // follow this figure; a later test expects 4272 bytes.
    EXPECT_EQ(type.lSampleSize, 128000u);
    EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
    ASSERT_EQ(type.cbFormat, 18u);
    WAVEFORMATEX format;
    memcpy(&format, type.pbFormat, sizeof(format));
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 32000u);
    EXPECT_EQ(format.nAvgBytesPerSec, 128000u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);
}

TEST_F(FeedNegotiation, EnumeratorsStopAfterTheOneType) {
    for (IPin* pin : {videoPin.Get(), audioPin.Get()}) {
        ComPtr<IEnumMediaTypes> e;
        ASSERT_EQ(pin->EnumMediaTypes(e.Put()), S_OK);
        EXPECT_EQ(e->Skip(1), S_OK);
        AM_MEDIA_TYPE* types[2] = {};
        // A non-zero start value proves that Next writes the count even when it has nothing to
        // hand out.
        ULONG fetched = 7;
        EXPECT_EQ(e->Next(2, types, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(e->Skip(1), S_FALSE);
        ASSERT_EQ(e->Reset(), S_OK);
        // Two types are asked for and one exists, so the answer is S_FALSE although a type was
        // delivered. The count, not the result, tells the caller that types[0] must be freed.
        EXPECT_EQ(e->Next(2, types, &fetched), S_FALSE);
        ASSERT_EQ(fetched, 1u);
        DeleteMediaType(types[0]);
    }
}

// The type is taken by value, so the caller's block keeps its length. ReallocFormatBuffer keeps
// the leading bytes that fit and updates cbFormat, which turns a good type into one with a
// truncated block.
CMediaType WithFormatLength(CMediaType type, ULONG length) {
    type.ReallocFormatBuffer(length);
    return type;
}

// Block size and byte rate are derived from the three arguments, so the format is consistent in
// itself: 48000 Hz, 1 channel, 8 bits gives a block of 1 byte and 48000 bytes a second; 32000 Hz,
// 2 channels, 16 bits gives 4 and 128000.
CMediaType Pcm(DWORD rate, WORD channels, WORD bits) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    type.SetFormat(reinterpret_cast<BYTE*>(&format), sizeof(format));
    // A non-zero size also marks the samples as fixed-size, which the audio pin requires.
    type.SetSampleSize(format.nBlockAlign);
    return type;
}

struct AcceptCase {
    const char* what;
    CMediaType type;
    HRESULT answer;
};

TEST_F(FeedNegotiation, VideoAcceptsUncompressedRgbOfAtLeast20x20) {
    // The variants start from a type the pin accepts and change one property, so a refusal can be
    // put down to that property.
    CMediaType variable = SmallVideoType();
    variable.SetVariableSize();
    CMediaType noFormat = SmallVideoType();
    noFormat.ResetFormatBuffer();
    CMediaType wrongMajor = SmallVideoType();
    wrongMajor.SetType(&MEDIATYPE_Audio);
    // The size rows sit on both sides of the limit: 20 passes and 19 fails, in width and in
    // height. The format block rows do the same, with 88 bytes accepted and 87 refused.
    const AcceptCase cases[] = {
        {"720 x 480 RGB24", SmallVideoType(720, 480, MEDIASUBTYPE_RGB24, 24), S_OK},
        {"720 x -480 RGB24 (top-down)", SmallVideoType(720, -480, MEDIASUBTYPE_RGB24, 24), S_FALSE},
        {"19 x 480 RGB24", SmallVideoType(19, 480, MEDIASUBTYPE_RGB24, 24), S_FALSE},
        {"720 x 19 RGB24", SmallVideoType(720, 19, MEDIASUBTYPE_RGB24, 24), S_FALSE},
        {"20 x 20 RGB32", SmallVideoType(20, 20, MEDIASUBTYPE_RGB32, 32), S_OK},
        {"20 x 20 RGB565", SmallVideoType(20, 20, MEDIASUBTYPE_RGB565, 16), S_OK},
        {"20 x 20 RGB555", SmallVideoType(20, 20, MEDIASUBTYPE_RGB555, 16), S_OK},
        {"20 x 20 RGB8", SmallVideoType(20, 20, MEDIASUBTYPE_RGB8, 8), S_OK},
        {"dvsd", SmallVideoType(720, 480, MEDIASUBTYPE_dvsd, 24), S_FALSE},
        {"variable-size samples", variable, S_FALSE},
        {"no format block", noFormat, S_FALSE},
        {"audio major type", wrongMajor, S_FALSE},
        {"format block one byte short of VIDEOINFOHEADER",
         WithFormatLength(SmallVideoType(), sizeof(VIDEOINFOHEADER) - 1), S_FALSE},
        {"format block of just a VIDEOINFOHEADER", WithFormatLength(SmallVideoType(), sizeof(VIDEOINFOHEADER)),
         S_OK},
        {"4-byte format block", WithFormatLength(SmallVideoType(), 4), S_FALSE},
    };
    // QueryAccept turns a failed CheckMediaType into S_FALSE, so the table holds no error codes.
    for (const AcceptCase& c : cases) EXPECT_EQ(videoPin->QueryAccept(&c.type), c.answer) << c.what;
}

TEST_F(FeedNegotiation, AudioAcceptsFixedSizePcmWithAFullPcmFormat) {
    CMediaType variable = Pcm(32000, 2, 16);
    variable.SetVariableSize();
    CMediaType noFormat = Pcm(32000, 2, 16);
    noFormat.ResetFormatBuffer();
    CMediaType notPcm = Pcm(32000, 2, 16);
    // A video subtype serves here merely as something other than PCM; major type and format block
    // stay those of good audio.
    notPcm.SetSubtype(&MEDIASUBTYPE_dvsd);
    CMediaType wrongMajor = Pcm(32000, 2, 16);
    wrongMajor.SetType(&MEDIATYPE_Video);
    // Rate, channel count and sample width are free at this stage: 48000 Hz mono 8-bit passes like
    // the pin's own format. A block of 16 bytes reaches to the end of wBitsPerSample, while 15
    // bytes cut that field in half.
    const AcceptCase cases[] = {
        {"32000 Hz stereo 16-bit", Pcm(32000, 2, 16), S_OK},
        {"48000 Hz mono 8-bit", Pcm(48000, 1, 8), S_OK},
        {"variable-size samples", variable, S_FALSE},
        {"no format block", noFormat, S_FALSE},
        {"not PCM", notPcm, S_FALSE},
        {"video major type", wrongMajor, S_FALSE},
        {"15-byte format block", WithFormatLength(Pcm(32000, 2, 16), 15), S_FALSE},
        {"16-byte format block (no cbSize)", WithFormatLength(Pcm(32000, 2, 16), 16), S_OK},
    };
    for (const AcceptCase& c : cases) EXPECT_EQ(audioPin->QueryAccept(&c.type), c.answer) << c.what;
}

class FeedConnection : public ::testing::Test {
protected:
    // Build is left to the tests because they differ in the types they offer.
    void SetUp() override { ASSERT_TRUE(env.Ready()); }
    FeedEnvironment env;
    FeedGraph graph;
};

TEST_F(FeedConnection, OwnTypesGiveOneFrameAndTheLongestSoundBlockPerBuffer) {
    ASSERT_EQ(graph.Build(), S_OK);
    CMediaType video = graph.video->ConnectedType();
    EXPECT_EQ(video.subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(video.pbFormat)->bmiHeader.biWidth, 720);
    ALLOCATOR_PROPERTIES videoBuffers = graph.video->AllocatorProperties();
    EXPECT_EQ(videoBuffers.cBuffers, 1);
    EXPECT_EQ(videoBuffers.cbBuffer, dv::kRgb24FrameBytes);
    ALLOCATOR_PROPERTIES audioBuffers = graph.audio->AllocatorProperties();
    EXPECT_EQ(audioBuffers.cBuffers, 1);
    // 4272 bytes are 1068 sample frames of 4 bytes, so the buffer ends on a whole stereo sample.
    EXPECT_EQ(audioBuffers.cbBuffer, 4272);
    EXPECT_EQ(audioBuffers.cbAlign, 4);
}

TEST_F(FeedConnection, FullSizeFramesPassIntact) {
    ASSERT_EQ(graph.Build(), S_OK);
    graph.video->KeepAtMost(dv::kRgb24FrameBytes);
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    // The limit of 3 equals the number of deliveries, so the streams end by themselves and the
    // wait below returns once the third picture is recorded.
    for (LONG k = 0; k < 3; ++k) {
        ASSERT_EQ(graph.DeliverFrame(k, dv::kRgb24FrameBytes, 3), S_OK);
        ASSERT_EQ(graph.DeliverSound(k, 3), S_OK);
    }
    ASSERT_TRUE(graph.video->WaitForEndOfStream());
    std::vector<ReceivedSample> pictures = graph.video->Samples();
    ASSERT_EQ(pictures.size(), 3u);
    for (LONG k = 0; k < 3; ++k) {
        EXPECT_EQ(pictures[static_cast<size_t>(k)].data.size(), static_cast<size_t>(dv::kRgb24FrameBytes));
        EXPECT_TRUE(IsStampedFrame(pictures[static_cast<size_t>(k)].data, k)) << k;
    }
}

TEST_F(FeedConnection, SmallerPictureGivesASmallerBuffer) {
    ASSERT_EQ(graph.Build({SmallVideoType(40, 30, MEDIASUBTYPE_RGB24, 24)}), S_OK);
    // 40 pixels x 3 bytes = 120 bytes a row, a multiple of 4, times 30 rows = 3600.
    EXPECT_EQ(graph.video->AllocatorProperties().cbBuffer, 40 * 3 * 30);
}

TEST_F(FeedConnection, APictureTooLargeForAnyBufferIsRefusedForTheOwnType) {
    CMediaType huge = SmallVideoType(100000, 100000, MEDIASUBTYPE_RGB32, 32);
    // Zero is allowed for uncompressed RGB and leaves the size to be worked out from the
    // dimensions: 100000 x 100000 x 4 = 40000000000 bytes, far beyond the LONG in cbBuffer.
    reinterpret_cast<VIDEOINFOHEADER*>(huge.Format())->bmiHeader.biSizeImage = 0;
    CMediaType overstated = SmallVideoType();
    // Here the picture is small but its stated size, 4294967280, is above the LONG maximum of
    // 2147483647.
    reinterpret_cast<VIDEOINFOHEADER*>(overstated.Format())->bmiHeader.biSizeImage = 0xFFFFFFF0u;
    for (const CMediaType& offer : {huge, overstated}) {
        // A new graph for each offer, hiding the fixture's, so the second connection does not
        // depend on the first.
        FeedGraph graph;
        ASSERT_EQ(graph.Build({offer}), S_OK);
        CMediaType connected = graph.video->ConnectedType();
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(connected.Format());
        EXPECT_EQ(info->bmiHeader.biWidth, 720);
        // Both offers are 32-bit, so 24 shows that the pin's own type was used.
        EXPECT_EQ(info->bmiHeader.biBitCount, 24);
        EXPECT_EQ(graph.video->AllocatorProperties().cbBuffer, dv::kRgb24FrameBytes);
    }
}

TEST_F(FeedConnection, SoundConnectionIsStoredAs16BitStereoAtTheProposedRate) {
    ASSERT_EQ(graph.Build({}, {Pcm(48000, 1, 8)}), S_OK);
    AM_MEDIA_TYPE stored = {};
    ASSERT_EQ(graph.audioOut->ConnectionMediaType(&stored), S_OK);
    ASSERT_GE(stored.cbFormat, 16u);
    WAVEFORMATEX format;
    memcpy(&format, stored.pbFormat, sizeof(format));
    // ConnectionMediaType allocates the format block for the caller, who frees it once the fields
    // are copied out.
    FreeMediaType(stored);
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nSamplesPerSec, 48000u);
    // Channels, width and block size are rewritten, but the byte rate is not recomputed: 48000 x 4
    // would be 192000, while the offer's 48000 x 1 stays.
    EXPECT_EQ(format.nAvgBytesPerSec, 48000u) << "the proposed byte rate";
}

TEST_F(FeedConnection, APinOfTheWrongKindCannotConnect) {
    ASSERT_EQ(graph.Build(), S_OK);
    ComPtr<RecordingRenderer> audioOnly = ComPtr<RecordingRenderer>::Adopt(RecordingRenderer::Create(MEDIATYPE_Audio));
    ASSERT_TRUE(audioOnly);
    ASSERT_EQ(graph.graph->AddFilter(audioOnly.Get(), OLESTR("Second audio")), S_OK);
    // Disconnect breaks one end of a connection, so it is called for the output pin and again for
    // the renderer's input pin.
    ASSERT_EQ(graph.graph->Disconnect(graph.videoOut.Get()), S_OK);
    ASSERT_EQ(graph.graph->Disconnect(graph.video->InputPin()), S_OK);
    EXPECT_TRUE(FAILED(graph.graph->ConnectDirect(graph.videoOut.Get(), audioOnly->InputPin(), nullptr)));
    ComPtr<IPin> peer;
    // A failed attempt must leave neither pin holding the other as its peer.
    EXPECT_EQ(graph.videoOut->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(audioOnly->InputPin()->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
    graph.graph->RemoveFilter(audioOnly.Get());
}

}  // namespace
