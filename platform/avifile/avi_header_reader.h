// The AVIFile library's reader: the headers of an AVI file (RIFF 'AVI ', with OpenDML 'AVIX'
// extension RIFFs, 'dmlh' and 'indx'), read once when the file is opened. Every size and
// offset is checked against the file and its enclosing chunk before it is used; a file whose
// structure does not hold together is refused as a whole.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/support/riff_layout.h"

namespace dvavifile {

// Positioned reads over a file or a memory block. Read fails, reading nothing, when the range
// passes the end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    virtual bool Read(uint64_t offset, void* data, size_t size) const = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* data, size_t size) const override;

private:
    const uint8_t* data_;
    size_t size_;
};

struct AviStreamHeaders {
    dvsupport::riff::StreamHeader header{};  // as stored; a short 'strh' leaves the rest zero
    std::string name;                      // 'strn', without its terminator
    bool hasSuperIndex = false;
    uint64_t superIndexDuration = 0;       // the sum of the 'indx' entries' durations
    uint64_t superIndexChunkRoom = 0;      // the same, each at most the entries its chunk index
                                           // has room for (a bound for one unit per chunk)
    uint64_t legacyIndexChunks = 0;        // the stream's data chunks listed in 'idx1'

    // The stream's length as the header gives it; for a stream of one unit per chunk (no
    // sample size: pictures), bounded by what the file's index holds: a header may claim any
    // number, the index lists the chunks there are. A header of 0 with an index takes the
    // index's count.
    uint32_t Length(bool fileHasLegacyIndex) const;
};

struct AviFileHeaders {
    dvsupport::riff::MainHeader main{};
    std::vector<AviStreamHeaders> streams;
    bool hasExtendedHeader = false;        // LIST 'odml' with 'dmlh'
    uint32_t extendedTotalFrames = 0;
    uint32_t riffCount = 0;                // 1 + the 'AVIX' extensions
    bool hasLegacyIndex = false;           // an 'idx1' after the first RIFF's 'movi'

    // Frames of the whole file: the OpenDML count where the file has one, else the main
    // header's (first RIFF's) count; either bounded by the picture stream's index (its super
    // index, else 'idx1'), which also gives the count where the header says 0.
    uint32_t TotalFrames() const;
};

// S_OK, AVIERR_FILEREAD when the file is shorter than its own structure says (truncated), or
// AVIERR_BADFORMAT when it is not an AVI file or its headers are inconsistent.
HRESULT ReadAviHeaders(const ByteSource& source, AviFileHeaders* headers);

}  // namespace dvavifile
