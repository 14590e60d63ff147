// The chunks an AVI file's index lists, stream by stream: its OpenDML chunk indexes ('ixNN')
// where it has them, else its 'idx1'. What the index promises can then be held against what
// the file holds, for instance after an import, when the file may have been cut meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dvhost/checks/avi_file_summary.h"

struct IndexedChunk {
    int64_t at = 0;    // the payload's offset in the file
    int64_t size = 0;  // payload bytes
};

struct AviIndex {
    std::vector<std::vector<IndexedChunk>> streams;  // by stream number, in the index's order
    bool present = false;                            // the file has an index at all
};

// False with `error` set when the index can't be read.
bool ReadAviIndex(const std::string& path, const AviFileSummary& summary, AviIndex* index, std::string* error);

// The picture stream: the first "vids" stream, else a type-1 file's single stream; -1 if none.
int PictureStreamOf(const AviFileSummary& summary);

// The numbers of the chunks of `chunks` from `first` to `end` - 1 whose payload does not lie
// wholly within the first `fileSize` bytes.
std::vector<int32_t> ChunksBeyond(const std::vector<IndexedChunk>& chunks, int64_t fileSize, int32_t first, int32_t end);
