#include "tests/media/avi_file_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/dv_facts.h"
#include "platform/support/riff_layout.h"
#include "tests/media/avi_riff_walker.h"

namespace dvmedia::avitest {

namespace riff = dvsupport::riff;
namespace {

uint32_t DataChunkId(unsigned stream, bool video) {
    return riff::Fourcc('0', static_cast<char>('0' + stream), video ? 'd' : 'w', video ? 'c' : 'b');
}

bool IsIndexChunk(uint32_t fcc) { return (fcc & 0xFFFF) == riff::Fourcc('i', 'x', 0, 0); }

uint64_t UnitsOf(const Bytes& chunk, uint32_t sampleSize) { return sampleSize != 0 ? chunk.size() / sampleSize : 1; }

}  // namespace

void ExpectLayoutHolds(const Bytes& file, const std::vector<AviStreamDesc>& descs,
                       const std::vector<std::vector<const Bytes*>>& expected, const AviWriterConfig& config) {
    WalkedAvi avi;
    const std::string walkError = WalkAvi(file, &avi);
    ASSERT_EQ(walkError, "");
    ASSERT_EQ(avi.streams.size(), descs.size());
    EXPECT_EQ(avi.riffs[0].moviListOffset % 2048, 0u) << "movi should start on a 2 KiB boundary";

    // Data chunks of each RIFF, in file order, matched against what was written.
    std::vector<std::vector<WalkedChunk>> found(descs.size());
    std::vector<size_t> videoChunksPerRiff;
    for (const WalkedRiff& r : avi.riffs) {
        EXPECT_LE(r.bytes, config.riffLimit) << "RIFF at " << r.offset;
        size_t videoHere = 0;
        for (const WalkedChunk& c : r.movi) {
            if (IsIndexChunk(c.fcc)) continue;
            const unsigned stream = ((c.fcc & 0xFF) - '0') * 10 + ((c.fcc >> 8 & 0xFF) - '0');
            ASSERT_LT(stream, descs.size()) << "chunk at " << c.offset;
            const bool video = descs[stream].fccType == riff::kVids;
            EXPECT_EQ(c.fcc, DataChunkId(stream, video));
            EXPECT_EQ(c.offset % 2, 0u);
            found[stream].push_back(c);
            videoHere += video && stream == 0;
        }
        videoChunksPerRiff.push_back(videoHere);
    }
    for (size_t s = 0; s < descs.size(); ++s) {
        ASSERT_EQ(found[s].size(), expected[s].size()) << "stream " << s;
        for (size_t i = 0; i < found[s].size(); ++i) {
            const WalkedChunk& c = found[s][i];
            ASSERT_EQ(c.size, expected[s][i]->size()) << "stream " << s << " chunk " << i;
            ASSERT_TRUE(std::equal(expected[s][i]->begin(), expected[s][i]->end(), file.begin() + c.offset + 8))
                << "stream " << s << " chunk " << i << " holds other bytes";
        }
    }

    // idx1 lists the first RIFF's data chunks, offsets from the 'movi' fourcc.
    const WalkedRiff& first = avi.riffs[0];
    ASSERT_TRUE(first.hasIdx1);
    size_t idx = 0;
    for (const WalkedChunk& c : first.movi) {
        if (IsIndexChunk(c.fcc)) continue;
        ASSERT_LT(idx, first.idx1.size());
        const riff::OldIndexEntry& e = first.idx1[idx++];
        EXPECT_EQ(e.chunkId, c.fcc);
        EXPECT_EQ(e.flags, riff::kAviifKeyframe);
        EXPECT_EQ(e.offset, c.offset - (first.moviListOffset + 8));
        EXPECT_EQ(e.size, c.size);
    }
    EXPECT_EQ(idx, first.idx1.size());

    // Super index -> one standard index per RIFF holding the stream -> the data chunks.
    for (size_t s = 0; s < descs.size(); ++s) {
        const WalkedStream& ws = avi.streams[s];
        ASSERT_TRUE(ws.hasIndx);
        EXPECT_EQ(ws.indxCapacity, config.maxRiffs);
        EXPECT_EQ(ws.indx.longsPerEntry, 4);
        EXPECT_EQ(ws.indx.indexType, riff::kIndexOfIndexes);
        EXPECT_EQ(ws.indx.chunkId, DataChunkId(static_cast<unsigned>(s), descs[s].fccType == riff::kVids));
        size_t next = 0;
        uint64_t units = 0;
        for (const riff::SuperIndexEntry& super : ws.indxEntries) {
            riff::ChunkHeader ixHead{};
            riff::StdIndexHeader ix{};
            ASSERT_TRUE(ReadRecord(file, super.offset, &ixHead));
            ASSERT_TRUE(ReadRecord(file, super.offset + 8, &ix));
            EXPECT_TRUE(IsIndexChunk(ixHead.fcc));
            EXPECT_EQ(super.size, 8 + ixHead.size);
            EXPECT_EQ(ix.longsPerEntry, 2);
            EXPECT_EQ(ix.indexType, riff::kIndexOfChunks);
            ASSERT_EQ(ixHead.size, sizeof ix + ix.entriesInUse * sizeof(riff::StdIndexEntry));
            uint64_t duration = 0;
            for (uint32_t i = 0; i < ix.entriesInUse; ++i) {
                riff::StdIndexEntry entry{};
                ASSERT_TRUE(ReadRecord(file, super.offset + 8 + sizeof ix + i * sizeof entry, &entry));
                ASSERT_LT(next, found[s].size()) << "stream " << s << " indexes more chunks than it has";
                EXPECT_EQ(ix.baseOffset + entry.offset, found[s][next].offset + 8) << "stream " << s << " chunk " << next;
                EXPECT_EQ(entry.size, found[s][next].size) << "size with keyframe bit clear";
                duration += UnitsOf(*expected[s][next], descs[s].sampleSize);
                ++next;
            }
            EXPECT_EQ(super.duration, duration);
            units += duration;
        }
        EXPECT_EQ(next, found[s].size()) << "stream " << s << " has chunks no index points at";
        uint64_t expectedUnits = 0;
        for (const Bytes* chunk : expected[s]) expectedUnits += UnitsOf(*chunk, descs[s].sampleSize);
        EXPECT_EQ(units, expectedUnits);
        EXPECT_EQ(ws.strh.length, expectedUnits) << "strh counts the whole stream";
        EXPECT_EQ(ws.strh.fccType, descs[s].fccType);
        EXPECT_EQ(ws.strh.scale, descs[s].scale);
        EXPECT_EQ(ws.strh.rate, descs[s].rate);
        EXPECT_EQ(ws.strf, descs[s].format);
    }

    EXPECT_EQ(avi.avih.microSecPerFrame, kNtscMicroSecPerFrame);
    EXPECT_EQ(avi.avih.flags, riff::kAvifHasIndex | riff::kAvifIsInterleaved);
    EXPECT_EQ(avi.avih.streams, descs.size());
    EXPECT_EQ(avi.avih.width, 720u);
    EXPECT_EQ(avi.avih.height, 480u);
    EXPECT_EQ(avi.avih.totalFrames, videoChunksPerRiff[0]) << "avih counts the first RIFF";
    ASSERT_TRUE(avi.hasDmlh);
    EXPECT_EQ(avi.dmlh.totalFrames, expected[0].size()) << "dmlh counts the whole file";
}

void ExpectFfmpegReadsBack(const std::string& path, const std::vector<Bytes>& video, const Bytes* pcm) {
    const Probe probe = ProbeFile(path);
    EXPECT_EQ(probe.warnings, "") << "ffprobe should accept the file silently";
    EXPECT_EQ(probe.Stream(0, "codec_name"), "dvvideo");
    EXPECT_EQ(probe.Stream(0, "width"), "720");
    EXPECT_EQ(probe.Stream(0, "height"), "480");
    EXPECT_EQ(probe.Stream(0, "r_frame_rate"), "30000/1001");
    EXPECT_EQ(probe.Stream(0, "nb_read_frames"), std::to_string(video.size()));
    EXPECT_EQ(probe.Stream(0, "nb_frames"), std::to_string(video.size()));
    EXPECT_EQ(probe.Stream(0, "duration_ts"), std::to_string(video.size()));
    if (pcm != nullptr) {
        const size_t samples = pcm->size() / dv::kAudioBlockAlign;
        EXPECT_EQ(probe.Stream(1, "codec_name"), "pcm_s16le");
        EXPECT_EQ(probe.Stream(1, "sample_rate"), "32000");
        EXPECT_EQ(probe.Stream(1, "channels"), "2");
        EXPECT_EQ(probe.Stream(1, "nb_frames"), std::to_string(samples));
        EXPECT_EQ(ProbeStreamEnd(path, 1), static_cast<int64_t>(samples)) << "sound lasts its samples";
    }

    // The CLI warns about any WAVEFORMATEX without a channel mask; that is not about the file.
    const std::string ffmpeg = "ffmpeg -v warning -guess_layout_max 0 -i " + Quote(path);
    const CommandResult decoded = RunCommand(ffmpeg + " -f null -");
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.err, "") << "decoding every frame and sample should warn about nothing";

    const CommandResult frames = RunCommand(ffmpeg + " -map 0:v -c copy -f rawvideo -");
    EXPECT_EQ(frames.err, "");
    const Bytes allVideo = Concat(video);
    EXPECT_EQ(frames.out.size(), allVideo.size());
    EXPECT_TRUE(frames.out == std::string(allVideo.begin(), allVideo.end())) << "DV frames differ";

    if (pcm != nullptr) {
        const CommandResult sound = RunCommand(ffmpeg + " -map 0:a -f s16le -");
        EXPECT_EQ(sound.err, "");
        EXPECT_EQ(sound.out.size(), pcm->size());
        EXPECT_TRUE(sound.out == std::string(pcm->begin(), pcm->end())) << "PCM differs";
    }
}

}  // namespace dvmedia::avitest
