// ffprobe as the tests' independent reader of the files the system writes: its stream fields,
// its packets, and a summary of an exported DV AVI file. Every function runs ffprobe afresh.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dvtest {

// Whether the tools run here (asked once per process).
bool FfprobeAvailable();
bool FfmpegAvailable();

// ffprobe -show_streams -count_frames -of flat: "streams.stream.0.codec_name" -> "dvvideo".
struct ProbedStreams {
    std::map<std::string, std::string> fields;
    std::string warnings;  // standard error at -v warning, and the exit code when not 0
    // The unquoted value of one stream's field, "<missing>" when ffprobe gave none.
    std::string Stream(int index, const std::string& key) const;
};
ProbedStreams ProbeStreams(const std::string& path);

// The sizes of the packets of one stream ("v:0", "a:0"); empty when ffprobe fails.
std::vector<int64_t> ProbePacketSizes(const std::string& path, const std::string& stream, bool* ok = nullptr);
// Start plus duration of the last packet of stream `stream`, in its time base units; -1 if none.
int64_t ProbeStreamEnd(const std::string& path, int stream);

// What an export holds: decoded video frames and the sound's byte count, -1 when ffprobe
// cannot read the file (or is missing).
struct ProbedExport {
    int64_t videoFrames = -1;
    int64_t soundBytes = -1;
    std::string videoCodec;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
};
ProbedExport ProbeExport(const std::string& path);

}  // namespace dvtest
