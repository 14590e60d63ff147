// Helpers of the AVI writer tests: temp files, a pwrite sink, running ffmpeg/ffprobe, real DV
// frames and deterministic sound.
#pragma once

#include "tests/support/ffprobe.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/media/avi/avi_writer_types.h"

namespace dvmedia::avitest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kNtscMicroSecPerFrame = 33367;   // 1001/30000 s, rounded as avih stores it

// A fresh directory under the system temp dir, removed with everything in it.
// Owns a file opened for writing; Sink() writes into it with pwrite.
class FileSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    bool ok() const { return fd_ >= 0; }
    PositionedWrite Sink() const;

private:
    int fd_ = -1;
};

using dvtest::CommandResult;
using dvtest::RunCommand;
using dvtest::TempDir;
inline std::string Quote(const std::string& text) { return dvtest::ShellQuote(text); }
// Empty when ffmpeg and ffprobe run, else what is missing.
std::string MissingTools();

Bytes ReadFileBytes(const std::string& path);
Bytes Concat(const std::vector<Bytes>& parts);

// `count` NTSC DV frames of ffmpeg's testsrc2 pattern, 120,000 bytes each; empty on failure
// with the reason in `error`.
std::vector<Bytes> MakeDvFrames(int count, const std::string& dir, std::string* error);
// One block of 16-bit stereo PCM per video frame, sized by the 32 kHz NTSC sample pattern;
// pseudo-random samples so that a lost, doubled or reordered block shows.
std::vector<Bytes> MakePcmBlocks(int frames, uint32_t seed);

AviStreamDesc DvVideoDesc();
AviStreamDesc PcmDesc(uint32_t rate, uint16_t channels, uint16_t bitsPerSample);

// ffprobe's view of a file (support/ffprobe.h).
using Probe = dvtest::ProbedStreams;
inline Probe ProbeFile(const std::string& path) { return dvtest::ProbeStreams(path); }
using dvtest::ProbeStreamEnd;

}  // namespace dvmedia::avitest
