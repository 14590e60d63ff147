// What `dvhost import` writes: frames as PNG files in a folder and as raw BGRA, the sound as
// WAV. The raw frames and the WAV may go to standard output ("-") for another program to read.
// What is reported is what really reached the disk or the pipe, with the system's reason
// when a write failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/dv_facts.h"

class ImportSession;

struct ImportOutputs {
    std::optional<std::string> pngFolder;
    std::optional<std::string> rawPath;
    std::optional<std::string> wavPath;
    int32_t width = dv::kNtsc.width;
    int32_t height = dv::kNtsc.height;
    bool progress = true;
};

// Refuses, before anything is imported, outputs that cannot work: a PNG "folder" that is a
// file, both streams on standard output.
bool CheckImportOutputs(const ImportOutputs& outputs, std::string* error);
// "standard output" for "-", else the path: how messages name an output.
std::string OutputName(const std::string& path);
// True when frames or sound go to standard output; the report then goes to standard error.
bool WritesToStandardOutput(const ImportOutputs& outputs);

struct FramesWritten {
    int64_t count = 0;     // frames that every asked output holds whole
    int64_t rawBytes = 0;  // bytes that reached the raw output
    std::string failure;
};

FramesWritten WriteFrames(ImportSession& session, const ImportOutputs& outputs, int32_t first, int32_t end);

struct SoundWritten {
    int64_t bytes = 0;  // bytes of sound the WAV holds, as its header says
    std::string failure;
};

// The sound from `startByte` to `endByte` in one-second stretches through the audio request.
SoundWritten WriteSound(ImportSession& session, const ImportOutputs& outputs, int64_t startByte, int64_t endByte);
