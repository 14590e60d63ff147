// The demuxing readers under the media streams: a run of consecutive frames reads and decodes
// each frame once, a repeated frame is not decoded again, and sound read in order is read
// from the file once.
#include <mmstream.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/amstream/media_files.h"
#include "platform/amstream/dv_video_reader.h"
#include "platform/amstream/pcm_audio_reader.h"
#include "tests/support/run_command.h"

namespace amstreamtest {
namespace {

using dvamstream::DvVideoReader;
using dvamstream::PcmAudioReader;
using dvamstream::PictureTarget;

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
