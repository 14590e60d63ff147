// AviWriter: lays out a type-2 DV AVI file (AVI 1.0 'idx1' plus OpenDML indexes and 'AVIX'
// extension RIFFs) through a positioned-write sink.
//
// Usage:
//   AviWriter writer(sink);
//   writer.Begin({videoDesc, audioDesc}, 33367);
//   for each frame: writer.WriteChunk(0, dv, 120000); writer.WriteChunk(1, pcm, pcmBytes);
//   writer.Finish();
//
// Not thread-safe: one thread (the multiplexer's) drives it. The sink is called only from
// inside these calls. Chunk payloads are handed to the sink without copying except small
// ones (sound), which are coalesced with their chunk header into one sink call.
//
// Results are 0 or a negative errno value:
//   -EINVAL     bad descriptor, config or argument, or a call out of order (before Begin)
//   -EPIPE      a chunk after Finish
//   -ENOSPC     the chunk needs a RIFF beyond the super index capacity (maxRiffs)
//   -EFBIG      the chunk cannot fit in one RIFF (or exceeds 2^31 - 1 bytes)
//   -EOVERFLOW  the stream's length would exceed the 32-bit counts of the headers
//   -ENOMEM     index growth failed
// Those refusals leave the writer and the file as they were: Finish still completes a valid
// file. A sink failure (or an exception thrown by the sink, reported as -EIO) is different:
// the writer stops writing and returns that error from the failing call and every later one.
// DescribeWhatLanded then rewrites the headers in place so that they describe the chunks
// that reached the file whole, which a reader can then find by walking 'movi'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/avi/avi_header_block.h"
#include "platform/media/avi/avi_stream_state.h"
#include "platform/media/avi/avi_writer_types.h"
#include "platform/support/riff_layout.h"
#include "platform/media/avi/staged_sink.h"

namespace dvmedia {

namespace riff = dvsupport::riff;

class AviWriter {
public:
    AviWriter(PositionedWrite sink, AviWriterConfig config = {});
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Checks the descriptors and lays out the headers. A refused set of descriptors leaves the
    // writer unstarted, so Begin may be called again.
    int Begin(const std::vector<AviStreamDesc>& streams, uint32_t microSecPerFrame) noexcept;
    // Appends one chunk of `stream`. For a stream with a sample size, `size` must be a whole
    // number of samples. `data` is read only during the call.
    int WriteChunk(unsigned stream, const void* data, size_t size, bool keyframe = true) noexcept;
    // Closes the last RIFF (its indexes, idx1 for the first) and rewrites the headers with the
    // final counts. Idempotent: later calls return the first call's result and write nothing.
    int Finish() noexcept;

    // After a sink failure: rewrites, in place, the headers (and the sizes of an extension
    // RIFF already started) to describe what reached the file whole: every chunk before the
    // failure, without the indexes that did not land (a chunk header without its payload
    // becomes a JUNK chunk). Needs no byte beyond what landed, so a
    // full disk takes it. 0, -EINVAL when nothing failed or no header landed, or the sink's
    // failure. The writer stays stopped.
    int DescribeWhatLanded() noexcept;

    // Length of the file as laid out so far; the whole file once Finish succeeded.
    uint64_t BytesWritten() const;
    // 0, or the sink failure that stopped the writer.
    int Status() const;
    uint32_t ChunkCount(unsigned stream) const;
    // RIFFs in the file so far: 1 for a plain AVI, more when AVIX extensions were opened.
    uint32_t RiffCount() const { return riffCount_; }

private:
    enum class Phase { kIdle, kWriting, kFinished };

    int BeginChecked(const std::vector<AviStreamDesc>& streams, uint32_t microSecPerFrame);
    int WriteChunkChecked(unsigned stream, const void* data, size_t size, bool keyframe);
    int FinishChecked();

    int CheckChunk(unsigned stream, const void* data, size_t size) const;
    int ReserveIndexRoom(AviStreamState& state);
    bool FitsInCurrentRiff(unsigned stream, uint64_t paddedSize) const;
    uint64_t IndexBytesWith(unsigned stream) const;
    int StartExtensionRiff();
    int CloseRiff();
    int WriteStandardIndexes();
    int WriteOldIndex();
    int PatchExtensionRiffSizes(uint32_t moviSize);
    // The largest chunk and the video frame counts of `streams`, as the main header gives them.
    void CountStreams(const std::vector<AviStreamState>& streams, AviFileTotals* totals) const;
    int RewriteHeader();
    int EmitChunk(AviStreamState& state, const void* data, size_t size, bool keyframe);
    int DescribeWhatLandedChecked();

    AviWriterConfig config_;
    StagedSink out_;
    Phase phase_ = Phase::kIdle;
    std::unique_ptr<AviHeaderBlock> header_;
    std::vector<uint8_t> headerBytes_;        // reused by every header rewrite
    std::vector<AviStreamState> streams_;
    std::vector<riff::OldIndexEntry> oldIndex_;  // the first RIFF's chunks; freed once written
    int videoStream_ = -1;                    // the stream avih and dmlh count frames of
    uint32_t riffCount_ = 0;
    uint64_t riffStart_ = 0;                  // offset of the current 'RIFF'
    uint64_t moviListStart_ = 0;              // offset of the current 'LIST' 'movi'
    uint64_t maxChunkBytes_ = 0;              // the largest payload an empty RIFF can take
    uint32_t firstRiffSize_ = 0;              // size fields of the first RIFF once it is closed
    uint32_t firstMoviSize_ = 0;
    uint64_t wholeEnd_ = 0;                   // end of the last chunk that reached the sink whole
};

}  // namespace dvmedia
