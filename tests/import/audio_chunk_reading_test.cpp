// The audio request's chunked reading against a staged audio stream: where each read is taken,
// how the bytes are stitched together, and how reads that come short, bring nothing or never
// complete end the request. The platform's real audio data object holds the chunk buffer.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/com_ptr.h"
#include "host/host_services.h"
#include "host/host_wiring.h"
#include "import/audio_import.h"
#include "tests/import/staged_audio_stream.h"
#include "tests/support/com_registry.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint8_t kMarker = 0xA5;

// The host's memory services, journalled; one live at a time.
class JournalledMemory final : public host::ServiceHost<JournalledMemory> {
public:
    JournalledMemory() : ServiceHost(host::kServePointers) {}
    const host::MemoryServices* Services() { return ServiceHost::Services()->memoryServices; }

    std::vector<int32_t> allocations;
    int released = 0;
    bool refuse = false;
    StagedAudioStream* stream = nullptr;
    size_t Live() const { return blocks_.size(); }

private:
    void* AllocatePointer(int32_t bytes) override {
        allocations.push_back(bytes);
        if (refuse) return nullptr;
        auto block = std::make_unique<uint8_t[]>(size_t(bytes));
        void* p = block.get();
        blocks_[p] = std::move(block);
        return p;
    }
    void ReleasePointer(void* block) override {
        if (stream) stream->NoteBufferFreed(block);
        released++;
        blocks_.erase(block);
    }
    std::map<void*, std::unique_ptr<uint8_t[]>> blocks_;
};

WAVEFORMATEX Pcm(DWORD rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = rate * 4;
    f.wBitsPerSample = 16;
    return f;
}

class AudioChunkReading : public ::testing::Test {
protected:
    void SetUp() override {
        com_ = std::make_unique<dvtest::ScopedComRegistry>(dir_.Path());
        ASSERT_TRUE(com_->Ready());
        memory_.stream = &staged_;
    }
    void TearDown() override { com_.reset(); }

    dvtest::TempDir dir_;
    std::unique_ptr<dvtest::ScopedComRegistry> com_;

    // Runs one request; the destination starts as markers.
    std::vector<uint8_t> Read(int32_t bps, int32_t start, uint32_t count, size_t bufferBytes = 0) {
        std::vector<uint8_t> destination(bufferBytes ? bufferBytes : count, kMarker);
        host::AudioRequestRecord request{};
        request.start = start;
        request.count = count;
        request.buffer = destination.data();
        ComPtr<IAMMultiMediaStream> stream(staged_.Stream());
        ImportAudio(stream.Get(), bps, memory_.Services(), request);
        return destination;
    }

    // Destination bytes [from, from + n) are the bytes of a read at `seconds`, from its start.
    static void ExpectReadAt(const std::vector<uint8_t>& d, size_t from, size_t n, double seconds) {
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(d[from + i], StagedAudioStream::ByteAt(seconds, i))
                << "byte " << from + i << " should be byte " << i << " of the read at " << seconds << " s";
        }
    }
    static void ExpectUntouched(const std::vector<uint8_t>& d, size_t from) {
        for (size_t i = from; i < d.size(); ++i) ASSERT_EQ(d[i], kMarker) << "byte " << i;
    }

    StagedAudioStream staged_{Pcm(32000)};
    JournalledMemory memory_;
};

TEST_F(AudioChunkReading, WholeChunksAdvanceByAFifthOfASecondFromTheStartByte) {
    const auto d = Read(128000, 256000, 51200);
    EXPECT_EQ(staged_.Journal().seeks, (std::vector<double>{2.0, 2.2}));
    ExpectReadAt(d, 0, 25600, 2.0);
    ExpectReadAt(d, 25600, 25600, 2.2);
    EXPECT_EQ(memory_.allocations, (std::vector<int32_t>{25600}));
    EXPECT_EQ(memory_.Live(), 0u);
    EXPECT_TRUE(staged_.Journal().running);
}

TEST_F(AudioChunkReading, TheLastReadGivesOnlyWhatCompletesTheCount) {
    const auto d = Read(128000, 0, 30000, 40000);
    EXPECT_EQ(staged_.Journal().seeks, (std::vector<double>{0.0, 0.2}));
    ExpectReadAt(d, 0, 25600, 0.0);
    ExpectReadAt(d, 25600, 4400, 0.2);
    ExpectUntouched(d, 30000);
}

TEST_F(AudioChunkReading, ACountOfZeroStillMakesOneReadAndCopiesNothing) {
    const auto d = Read(128000, 0, 0, 64);
    EXPECT_EQ(staged_.Journal().updates, 1);
    ExpectUntouched(d, 0);
    EXPECT_EQ(memory_.Live(), 0u);
}

TEST_F(AudioChunkReading, TheChunkIsAFifthOfTheRateTruncated) {
    struct Case {
        int32_t bps;
        int32_t chunk;
    };
    for (const Case c : {Case{192000, 38400}, Case{128003, 25600}, Case{128000, 25600}, Case{5, 1}}) {
        StagedAudioStream staged(Pcm(48000));
        memory_.stream = &staged;
        memory_.allocations.clear();
        std::vector<uint8_t> d(size_t(c.chunk) * 2, kMarker);
        host::AudioRequestRecord request{};
        request.count = uint32_t(d.size());
        request.buffer = d.data();
        ComPtr<IAMMultiMediaStream> stream(staged.Stream());
        ImportAudio(stream.Get(), c.bps, memory_.Services(), request);
        EXPECT_EQ(memory_.allocations, (std::vector<int32_t>{c.chunk})) << c.bps;
        EXPECT_EQ(staged.Journal().seeks, (std::vector<double>{0.0, 0.2})) << c.bps;
        memory_.stream = &staged_;
    }
}

TEST_F(AudioChunkReading, AShortReadIsFollowedByOneAtTheSameTime) {
    staged_.Script({{StagedRead::kComplete, 10000}});
    const auto d = Read(128000, 0, 51200);
    EXPECT_EQ(staged_.Journal().seeks, (std::vector<double>{0.0, 0.0, 0.0}));
    ExpectReadAt(d, 0, 10000, 0.0);
    ExpectReadAt(d, 10000, 25600, 0.0);
    ExpectReadAt(d, 35600, 15600, 0.0);
}

TEST_F(AudioChunkReading, AShortReadAtTheEndOfTheSoundIsNotRepeated) {
    staged_.Script({{StagedRead::kComplete, -1}, {StagedRead::kLast, 10000}});
    const auto d = Read(128000, 0, 76800);
    EXPECT_EQ(staged_.Journal().seeks, (std::vector<double>{0.0, 0.2}));
    ExpectReadAt(d, 0, 25600, 0.0);
    ExpectReadAt(d, 25600, 10000, 0.2);
    ExpectUntouched(d, 35600);
}

TEST_F(AudioChunkReading, AReadThatNeverCompletesIsAbortedBeforeItsBufferGoes) {
    staged_.Script({{StagedRead::kComplete, -1}, {StagedRead::kNeverComplete, -1}});
    const auto d = Read(128000, 0, 76800);
    ExpectReadAt(d, 0, 25600, 0.0);
    ExpectUntouched(d, 25600);
    const StagedJournal& j = staged_.Journal();
    EXPECT_EQ(j.updates, 2);
    EXPECT_EQ(j.aborts, 1);
    EXPECT_TRUE(j.abortedBeforeBufferFreed);
    EXPECT_FALSE(j.pendingWhenBufferFreed);
    EXPECT_EQ(memory_.Live(), 0u);
}

TEST_F(AudioChunkReading, TheEndOfTheSoundEndsTheRequest) {
    // A stream at its end answers at once and signals nothing; a read that brings no bytes
    // would otherwise be repeated for ever.
    for (const StagedRead end : {StagedRead{StagedRead::kEndOfStream, 0}, StagedRead{StagedRead::kComplete, 0}}) {
        StagedAudioStream staged(Pcm(32000));
        memory_.stream = &staged;
        staged.Script({{StagedRead::kComplete, -1}, end});
        std::vector<uint8_t> d(25600 * 4, kMarker);
        host::AudioRequestRecord request{};
        request.count = uint32_t(d.size());
        request.buffer = d.data();
        ComPtr<IAMMultiMediaStream> stream(staged.Stream());
        ImportAudio(stream.Get(), 128000, memory_.Services(), request);
        EXPECT_EQ(staged.Journal().updates, 2);
        EXPECT_EQ(staged.Journal().aborts, 0);
        ExpectReadAt(d, 0, 25600, 0.0);
        ExpectUntouched(d, 25600);
        memory_.stream = &staged_;
    }
}

TEST_F(AudioChunkReading, NothingIsReadWithoutAStreamABlockOrAUsableRate) {
    {
        staged_.WithoutAudio();
        const auto d = Read(128000, 0, 1000);
        ExpectUntouched(d, 0);
        EXPECT_TRUE(memory_.allocations.empty());
    }
    StagedAudioStream staged(Pcm(32000));
    memory_.stream = &staged;
    for (int32_t bps : {4, 0, -128000}) {
        std::vector<uint8_t> d(100, kMarker);
        host::AudioRequestRecord request{};
        request.count = 100;
        request.buffer = d.data();
        ComPtr<IAMMultiMediaStream> stream(staged.Stream());
        ImportAudio(stream.Get(), bps, memory_.Services(), request);
        ExpectUntouched(d, 0);
    }
    EXPECT_TRUE(memory_.allocations.empty());
    EXPECT_EQ(staged.Journal().updates, 0);

    memory_.refuse = true;
    std::vector<uint8_t> d(100, kMarker);
    host::AudioRequestRecord request{};
    request.count = 100;
    request.buffer = d.data();
    ComPtr<IAMMultiMediaStream> stream(staged.Stream());
    ImportAudio(stream.Get(), 128000, memory_.Services(), request);
    ExpectUntouched(d, 0);
    EXPECT_EQ(staged.Journal().updates, 0);
    memory_.stream = &staged_;
}

}  // namespace
