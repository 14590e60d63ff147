// dvhost's own small AVI reader: walks the RIFF structure of an exported file (including the
// OpenDML continuation RIFFs of files over 1 GiB), reads the main and stream headers and counts
// each stream's data chunks. It checks structure and counts; decoding is left to ffprobe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AviStreamSummary {
    std::string type;     // "vids", "auds"
    std::string handler;  // fccHandler, e.g. "dvsd"
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t length = 0;  // dwLength of the stream header
    // From the stream format: a picture's size, or the sound's format.
    int32_t width = 0;
    int32_t height = 0;
    uint32_t compression = 0;  // biCompression
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    int64_t chunks = 0;  // data chunks in the movi lists
    int64_t bytes = 0;   // their payload bytes
    int64_t firstChunkAt = -1;  // the first data chunk's payload, -1 when there is none
};

// Where an index chunk lies: its payload's offset and size.
struct AviIndexPlace {
    int64_t at = 0;
    int64_t size = 0;
};

struct AviFileSummary {
    int64_t fileSize = 0;
    int riffCount = 0;  // 1, plus one per OpenDML continuation
    uint32_t totalFrames = 0;       // avih dwTotalFrames (first RIFF only)
    uint32_t odmlTotalFrames = 0;   // dmlh dwTotalFrames, 0 when absent
    int32_t width = 0;
    int32_t height = 0;
    bool hasLegacyIndex = false;  // idx1
    AviIndexPlace legacyIndex;    // the idx1 chunk
    int64_t firstMoviAt = 0;      // the first movi list's 'movi' code, which idx1 offsets count from
    std::vector<AviIndexPlace> chunkIndexes;  // OpenDML 'ixNN' chunks, in file order
    std::vector<AviStreamSummary> streams;

    const AviStreamSummary* FirstOfType(const char* type) const;
};

// False with `error` set when the file is not a complete AVI file.
bool ReadAviSummary(const std::string& path, AviFileSummary* summary, std::string* error);
