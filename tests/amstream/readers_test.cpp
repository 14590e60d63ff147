// The demuxing readers under the media streams: a run of consecutive frames reads and decodes
// each frame once, a repeated frame is not decoded again, and sound read in order is read
// from the file once. The video reader that draws ahead gives what the plain one gives, for
// any order of requests, and still reads each frame of a run once.
#include <mmstream.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/amstream/media_files.h"
#include "platform/amstream/dv_video_reader.h"
#include "platform/amstream/pcm_audio_reader.h"
#include "platform/amstream/video_read_ahead.h"
#include "tests/support/run_command.h"

namespace amstreamtest {
namespace {

using dvamstream::DvVideoReader;
using dvamstream::PcmAudioReader;
using dvamstream::PictureTarget;
using dvamstream::VideoReadAhead;

TEST(DvVideoReader, ConsecutiveFramesAreReadAndDecodedOnce) {
    ASSERT_EQ(MediaFilesProblem(), "");
    for (const MediaFile* file : {&Type2At48k(), &Type1At48k()}) {
        SCOPED_TRACE(file->name);
        std::unique_ptr<DvVideoReader> reader;
        ASSERT_EQ(DvVideoReader::Open(file->path, &reader), S_OK);
        std::vector<BYTE> pixels(kFrameBytes);
        const PictureTarget target{pixels.data(), 2160, 720, 480, 3};
        for (int k = 0; k < 20; ++k) ASSERT_EQ(reader->DrawFrame(k, target), S_OK) << k;
        EXPECT_EQ(reader->PacketsRead(), 20);
        EXPECT_EQ(reader->FramesDecoded(), 20);
        // The same frame again is drawn from the decoded picture.
        ASSERT_EQ(reader->DrawFrame(19, target), S_OK);
        EXPECT_EQ(reader->FramesDecoded(), 20);
        EXPECT_EQ(reader->PacketsRead(), 20);
        // A jump seeks straight to its frame: every DV frame is a key frame.
        ASSERT_EQ(reader->DrawFrame(7, target), S_OK);
        EXPECT_EQ(reader->FramesDecoded(), 21);
        EXPECT_EQ(reader->PacketsRead(), 21);
        EXPECT_EQ(reader->DrawFrame(file->frames, target), MS_S_ENDOFSTREAM);
    }
}

// A target of 720 x 480 at `bytesPerPixel`, its rows padded, so that a copy that ignores the
// pitch shows.
struct PaddedPicture {
    explicit PaddedPicture(int bytesPerPixel)
        : pitch(720 * bytesPerPixel + 16), pixels(size_t(pitch) * 480, 0xA5),
          target{pixels.data(), pitch, 720, 480, bytesPerPixel} {}
    LONG pitch;
    std::vector<BYTE> pixels;
    PictureTarget target;
};

std::unique_ptr<DvVideoReader> OpenReader(const std::string& path) {
    std::unique_ptr<DvVideoReader> reader;
    EXPECT_EQ(DvVideoReader::Open(path, &reader), S_OK);
    return reader;
}

TEST(VideoReadAhead, GivesWhatThePlainReaderGivesInAnyOrder) {
    ASSERT_EQ(MediaFilesProblem(), "");
    const MediaFile& file = Type2At48k();
    std::unique_ptr<DvVideoReader> plain = OpenReader(file.path);
    std::unique_ptr<DvVideoReader> inner = OpenReader(file.path);
    ASSERT_TRUE(plain && inner);
    VideoReadAhead ahead(std::move(inner));
    struct Request {
        int64_t frame;
        int bytesPerPixel;
    };
    // A run, a repeat, a jump back and a run from there, a change of format in a run, a jump
    // forward, the last frame and past it.
    const int last = file.frames - 1;
    const Request requests[] = {{0, 3}, {1, 3}, {2, 3}, {2, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4},
                                {4, 4}, {5, 3}, {9, 3}, {10, 3}, {last, 3}, {last + 1, 3}};
    for (const Request& r : requests) {
        SCOPED_TRACE(testing::Message() << "frame " << r.frame << " at " << r.bytesPerPixel << " bytes");
        PaddedPicture expected(r.bytesPerPixel), got(r.bytesPerPixel);
        const HRESULT want = plain->DrawFrame(r.frame, expected.target);
        ASSERT_EQ(ahead.DrawFrame(r.frame, got.target), want);
        EXPECT_TRUE(got.pixels == expected.pixels);
    }
}

TEST(VideoReadAhead, ARunStillReadsAndDecodesEachFrameOnce) {
    ASSERT_EQ(MediaFilesProblem(), "");
    for (const MediaFile* file : {&Type2At48k(), &Type1At48k()}) {
        SCOPED_TRACE(file->name);
        std::unique_ptr<DvVideoReader> inner = OpenReader(file->path);
        ASSERT_TRUE(inner);
        VideoReadAhead ahead(std::move(inner));
        PaddedPicture picture(3);
        for (int k = 0; k < 20; ++k) ASSERT_EQ(ahead.DrawFrame(k, picture.target), S_OK) << k;
        // Frame 20 has been drawn ahead; nothing else was read twice.
        EXPECT_EQ(ahead.Settled().PacketsRead(), 21);
        EXPECT_EQ(ahead.Settled().FramesDecoded(), 21);
        ASSERT_EQ(ahead.DrawFrame(20, picture.target), S_OK);
        EXPECT_EQ(ahead.Settled().FramesDecoded(), 22);
        // The whole run to the end draws nothing past the last frame.
        for (int k = 21; k < file->frames; ++k) ASSERT_EQ(ahead.DrawFrame(k, picture.target), S_OK) << k;
        EXPECT_EQ(ahead.Settled().FramesDecoded(), file->frames);
        EXPECT_EQ(ahead.DrawFrame(file->frames, picture.target), MS_S_ENDOFSTREAM);
    }
}

TEST(VideoReadAhead, EndsWhileDrawingAhead) {
    ASSERT_EQ(MediaFilesProblem(), "");
    for (int run = 0; run < 10; ++run) {
        std::unique_ptr<DvVideoReader> inner = OpenReader(Type2At48k().path);
        ASSERT_TRUE(inner);
        auto ahead = std::make_unique<VideoReadAhead>(std::move(inner));
        PaddedPicture picture(4);
        ASSERT_EQ(ahead->DrawFrame(0, picture.target), S_OK);
        ahead.reset();  // frame 1 is being drawn, into a buffer the reader owns
    }
}

int AudioPackets(const std::string& path) {
    dvtest::CommandResult probe = dvtest::RunCommand(
        "ffprobe -v error -count_packets -select_streams a -show_entries stream=nb_read_packets -of csv=p=0 " +
        dvtest::ShellQuote(path));
    return probe.exitCode == 0 ? std::atoi(probe.out.c_str()) : -1;
}

TEST(PcmAudioReader, SoundReadInOrderIsReadOnce) {
    ASSERT_EQ(MediaFilesProblem(), "");
    for (const MediaFile* file : {&Type2At48k(), &Type2At32k(), &Type1At48k()}) {
        SCOPED_TRACE(file->name);
        std::unique_ptr<PcmAudioReader> reader;
        ASSERT_EQ(PcmAudioReader::Open(file->path, &reader), S_OK);
        const size_t chunk = reader->Format().nAvgBytesPerSec / 5;
        std::vector<BYTE> buffer(chunk);
        std::string sound;
        int64_t sample = 0;
        while (true) {
            size_t copied = 0;
            HRESULT hr = reader->Read(sample, buffer.data(), buffer.size(), &copied);
            if (hr == MS_S_ENDOFSTREAM) break;
            ASSERT_EQ(hr, S_OK);
            sound.append(reinterpret_cast<const char*>(buffer.data()), copied);
            sample += static_cast<int64_t>(copied / 4);
        }
        EXPECT_TRUE(sound == file->sound);
        EXPECT_EQ(reader->PacketsRead(), AudioPackets(file->path));
        EXPECT_EQ(reader->SampleCount(), int64_t(file->sound.size() / 4));
    }
}

}  // namespace
}  // namespace amstreamtest
