// A second opinion on an exported file from ffprobe, when it is on PATH: the streams it finds
// and the number of video frames it decodes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ProbedStream {
    std::map<std::string, std::string> fields;  // codec_type, codec_name, width, ...
    std::string Field(const std::string& key) const;
};

struct ProbeResult {
    bool available = false;  // ffprobe was found
    bool ok = false;         // it ran and read the file without error
    std::string error;
    std::vector<ProbedStream> streams;
    const ProbedStream* FirstOfType(const std::string& type) const;
};

ProbeResult ProbeWithFfprobe(const std::string& path);

// Runs `argv` (looked up on PATH) and captures its standard output; the exit status, or -1
// when it could not be started.
int RunAndCapture(const std::vector<std::string>& argv, std::string* output);
bool FindOnPath(const std::string& program, std::string* found);
