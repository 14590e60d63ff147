#include "tests/support/ffprobe.h"

#include "tests/support/run_command.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace dvtest {
namespace {

bool Runs(const char* tool) {
    return RunCommand(std::string(tool) + " -version >/dev/null 2>&1").exitCode == 0;
}

}  // namespace

bool FfprobeAvailable() {
    static const bool available = Runs("ffprobe");
    return available;
}

bool FfmpegAvailable() {
    static const bool available = Runs("ffmpeg");
    return available;
}

std::string ProbedStreams::Stream(int index, const std::string& key) const {
    const auto it = fields.find("streams.stream." + std::to_string(index) + "." + key);
    if (it == fields.end()) return "<missing>";
    std::string value = it->second;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

ProbedStreams ProbeStreams(const std::string& path) {
    const CommandResult run = RunCommand("ffprobe -v warning -show_streams -count_frames -of flat " + ShellQuote(path));
    ProbedStreams probe;
    probe.warnings = run.err;
    if (run.exitCode != 0) probe.warnings += "\n(ffprobe exit " + std::to_string(run.exitCode) + ")";
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) probe.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return probe;
}

std::vector<int64_t> ProbePacketSizes(const std::string& path, const std::string& stream, bool* ok) {
    const CommandResult run = RunCommand("ffprobe -v error -select_streams " + stream +
                                         " -show_entries packet=size -of csv=p=0 " + ShellQuote(path) +
                                         " 2>/dev/null");
    if (ok) *ok = run.exitCode == 0;
    std::vector<int64_t> sizes;
    if (run.exitCode != 0) return sizes;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) sizes.push_back(std::atoll(line.c_str()));
    }
    return sizes;
}

int64_t ProbeStreamEnd(const std::string& path, int stream) {
    const CommandResult run = RunCommand("ffprobe -v error -select_streams " + std::to_string(stream) +
                                         " -show_entries packet=pts,duration -of csv=p=0 " + ShellQuote(path));
    int64_t end = -1;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        long long pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lld,%lld", &pts, &duration) == 2) end = pts + duration;
    }
    return end;
}

ProbedExport ProbeExport(const std::string& path) {
    ProbedExport p;
    const std::string file = ShellQuote(path) + " 2>/dev/null";
    const CommandResult video = RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " + file);
    std::stringstream fields(video.out);
    std::string field;
    if (video.exitCode != 0 || !std::getline(fields, field, ',')) return p;
    p.videoCodec = field;
    std::getline(fields, field, ',');
    p.width = std::atoi(field.c_str());
    std::getline(fields, field, ',');
    p.height = std::atoi(field.c_str());
    std::getline(fields, field);
    p.videoFrames = std::atoll(field.c_str());

    const CommandResult rate = RunCommand(
        "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 " + file);
    if (rate.exitCode != 0) return p;
    p.sampleRate = std::atoi(rate.out.c_str());
    bool ok = false;
    const std::vector<int64_t> sizes = ProbePacketSizes(path, "a:0", &ok);
    if (!ok) return p;
    int64_t bytes = 0;
    for (int64_t size : sizes) bytes += size;
    p.soundBytes = bytes;
    return p;
}

}  // namespace dvtest
