// On-disk records of an AVI file (RIFF 'AVI ' with the OpenDML 'AVIX' extension).
// Each record is the body of its chunk: a ChunkHeader (or ListHeader) precedes it in the file.
// All fields are little-endian; the suite only targets little-endian x86, so records are
// written exactly as they lie in memory.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are written as laid out in memory");

namespace dvsupport::riff {

// A FOURCC as stored in the file: the first character is the lowest byte.
constexpr uint32_t Fourcc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

inline constexpr uint32_t kRiff = Fourcc('R', 'I', 'F', 'F');
inline constexpr uint32_t kList = Fourcc('L', 'I', 'S', 'T');
inline constexpr uint32_t kJunk = Fourcc('J', 'U', 'N', 'K');
inline constexpr uint32_t kAvi = Fourcc('A', 'V', 'I', ' ');
inline constexpr uint32_t kAvix = Fourcc('A', 'V', 'I', 'X');
inline constexpr uint32_t kHdrl = Fourcc('h', 'd', 'r', 'l');
inline constexpr uint32_t kAvih = Fourcc('a', 'v', 'i', 'h');
inline constexpr uint32_t kStrl = Fourcc('s', 't', 'r', 'l');
inline constexpr uint32_t kStrh = Fourcc('s', 't', 'r', 'h');
inline constexpr uint32_t kStrf = Fourcc('s', 't', 'r', 'f');
inline constexpr uint32_t kIndx = Fourcc('i', 'n', 'd', 'x');
inline constexpr uint32_t kOdml = Fourcc('o', 'd', 'm', 'l');
inline constexpr uint32_t kDmlh = Fourcc('d', 'm', 'l', 'h');
inline constexpr uint32_t kMovi = Fourcc('m', 'o', 'v', 'i');
inline constexpr uint32_t kIdx1 = Fourcc('i', 'd', 'x', '1');
inline constexpr uint32_t kVids = Fourcc('v', 'i', 'd', 's');
inline constexpr uint32_t kAuds = Fourcc('a', 'u', 'd', 's');

// avih dwFlags
inline constexpr uint32_t kAvifHasIndex = 0x00000010;
inline constexpr uint32_t kAvifIsInterleaved = 0x00000100;
// idx1 dwFlags
inline constexpr uint32_t kAviifKeyframe = 0x00000010;
// OpenDML index bIndexType
inline constexpr uint8_t kIndexOfIndexes = 0x00;
inline constexpr uint8_t kIndexOfChunks = 0x01;
// Standard index dwSize: bit 31 marks a delta frame, so a chunk holds at most 2^31 - 1 bytes.
inline constexpr uint32_t kStdIndexDeltaFrame = 0x80000000u;

// WAVEFORMATEX wFormatTag for integer PCM.
inline constexpr uint16_t kWaveFormatPcm = 1;

#pragma pack(push, 1)

struct ChunkHeader {
    uint32_t fcc;
    uint32_t size;   // bytes of body, without this header and without the pad byte
};
static_assert(offsetof(ChunkHeader, fcc) == 0);
static_assert(offsetof(ChunkHeader, size) == 4);
static_assert(sizeof(ChunkHeader) == 8);

// 'RIFF' or 'LIST': size counts the type fourcc and everything after it.
struct ListHeader {
    uint32_t fcc;
    uint32_t size;
    uint32_t type;
};
static_assert(offsetof(ListHeader, fcc) == 0);
static_assert(offsetof(ListHeader, size) == 4);
static_assert(offsetof(ListHeader, type) == 8);
static_assert(sizeof(ListHeader) == 12);

// 'avih' (AVIMAINHEADER without fcc/cb).
struct MainHeader {
    uint32_t microSecPerFrame;
    uint32_t maxBytesPerSec;
    uint32_t paddingGranularity;
    uint32_t flags;
    uint32_t totalFrames;        // video frames in the first RIFF only
    uint32_t initialFrames;
    uint32_t streams;
    uint32_t suggestedBufferSize;
    uint32_t width;
    uint32_t height;
    uint32_t reserved[4];
};
static_assert(offsetof(MainHeader, microSecPerFrame) == 0);
static_assert(offsetof(MainHeader, maxBytesPerSec) == 4);
static_assert(offsetof(MainHeader, paddingGranularity) == 8);
static_assert(offsetof(MainHeader, flags) == 12);
static_assert(offsetof(MainHeader, totalFrames) == 16);
static_assert(offsetof(MainHeader, initialFrames) == 20);
static_assert(offsetof(MainHeader, streams) == 24);
static_assert(offsetof(MainHeader, suggestedBufferSize) == 28);
static_assert(offsetof(MainHeader, width) == 32);
static_assert(offsetof(MainHeader, height) == 36);
static_assert(offsetof(MainHeader, reserved) == 40);
static_assert(sizeof(MainHeader) == 56);

struct Rect16 {
    int16_t left, top, right, bottom;
};
static_assert(offsetof(Rect16, left) == 0);
static_assert(offsetof(Rect16, top) == 2);
static_assert(offsetof(Rect16, right) == 4);
static_assert(offsetof(Rect16, bottom) == 6);
static_assert(sizeof(Rect16) == 8);

// 'strh' (AVISTREAMHEADER without fcc/cb).
struct StreamHeader {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t flags;
    uint16_t priority;
    uint16_t language;
    uint32_t initialFrames;
    uint32_t scale;
    uint32_t rate;               // rate / scale = units per second
    uint32_t start;
    uint32_t length;             // units of the whole stream: frames, or sample frames for PCM
    uint32_t suggestedBufferSize;
    uint32_t quality;
    uint32_t sampleSize;
    Rect16 frame;
};
static_assert(offsetof(StreamHeader, fccType) == 0);
static_assert(offsetof(StreamHeader, fccHandler) == 4);
static_assert(offsetof(StreamHeader, flags) == 8);
static_assert(offsetof(StreamHeader, priority) == 12);
static_assert(offsetof(StreamHeader, language) == 14);
static_assert(offsetof(StreamHeader, initialFrames) == 16);
static_assert(offsetof(StreamHeader, scale) == 20);
static_assert(offsetof(StreamHeader, rate) == 24);
static_assert(offsetof(StreamHeader, start) == 28);
static_assert(offsetof(StreamHeader, length) == 32);
static_assert(offsetof(StreamHeader, suggestedBufferSize) == 36);
static_assert(offsetof(StreamHeader, quality) == 40);
static_assert(offsetof(StreamHeader, sampleSize) == 44);
static_assert(offsetof(StreamHeader, frame) == 48);
static_assert(sizeof(StreamHeader) == 56);

// 'idx1' entry. offset is from the 'movi' fourcc of the first RIFF to the chunk's header.
struct OldIndexEntry {
    uint32_t chunkId;
    uint32_t flags;
    uint32_t offset;
    uint32_t size;
};
static_assert(offsetof(OldIndexEntry, chunkId) == 0);
static_assert(offsetof(OldIndexEntry, flags) == 4);
static_assert(offsetof(OldIndexEntry, offset) == 8);
static_assert(offsetof(OldIndexEntry, size) == 12);
static_assert(sizeof(OldIndexEntry) == 16);

// 'indx' super index head (AVISUPERINDEX without fcc/cb); entries follow.
struct SuperIndexHeader {
    uint16_t longsPerEntry;      // 4
    uint8_t indexSubType;
    uint8_t indexType;           // kIndexOfIndexes
    uint32_t entriesInUse;
    uint32_t chunkId;
    uint32_t reserved[3];
};
static_assert(offsetof(SuperIndexHeader, longsPerEntry) == 0);
static_assert(offsetof(SuperIndexHeader, indexSubType) == 2);
static_assert(offsetof(SuperIndexHeader, indexType) == 3);
static_assert(offsetof(SuperIndexHeader, entriesInUse) == 4);
static_assert(offsetof(SuperIndexHeader, chunkId) == 8);
static_assert(offsetof(SuperIndexHeader, reserved) == 12);
static_assert(sizeof(SuperIndexHeader) == 24);

struct SuperIndexEntry {
    uint64_t offset;             // absolute file offset of the 'ixNN' chunk header
    uint32_t size;               // the whole 'ixNN' chunk, header included
    uint32_t duration;           // stream units indexed by it
};
static_assert(offsetof(SuperIndexEntry, offset) == 0);
static_assert(offsetof(SuperIndexEntry, size) == 8);
static_assert(offsetof(SuperIndexEntry, duration) == 12);
static_assert(sizeof(SuperIndexEntry) == 16);

// 'ixNN' standard index head (AVISTDINDEX without fcc/cb); entries follow.
struct StdIndexHeader {
    uint16_t longsPerEntry;      // 2
    uint8_t indexSubType;
    uint8_t indexType;           // kIndexOfChunks
    uint32_t entriesInUse;
    uint32_t chunkId;
    uint64_t baseOffset;
    uint32_t reserved;
};
static_assert(offsetof(StdIndexHeader, longsPerEntry) == 0);
static_assert(offsetof(StdIndexHeader, indexSubType) == 2);
static_assert(offsetof(StdIndexHeader, indexType) == 3);
static_assert(offsetof(StdIndexHeader, entriesInUse) == 4);
static_assert(offsetof(StdIndexHeader, chunkId) == 8);
static_assert(offsetof(StdIndexHeader, baseOffset) == 12);
static_assert(offsetof(StdIndexHeader, reserved) == 20);
static_assert(sizeof(StdIndexHeader) == 24);

struct StdIndexEntry {
    uint32_t offset;             // from baseOffset to the chunk's data (past its header)
    uint32_t size;               // data bytes; kStdIndexDeltaFrame set for non-keyframes
};
static_assert(offsetof(StdIndexEntry, offset) == 0);
static_assert(offsetof(StdIndexEntry, size) == 4);
static_assert(sizeof(StdIndexEntry) == 8);

// 'dmlh' (ODMLExtendedAVIHeader): the video frames of the whole file, across every RIFF.
struct ExtendedHeader {
    uint32_t totalFrames;
    uint32_t future[61];
};
static_assert(offsetof(ExtendedHeader, totalFrames) == 0);
static_assert(offsetof(ExtendedHeader, future) == 4);
static_assert(sizeof(ExtendedHeader) == 248);

// 'strf' of a video stream.
struct BitmapInfoHeader {
    uint32_t size;               // 40
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(offsetof(BitmapInfoHeader, size) == 0);
static_assert(offsetof(BitmapInfoHeader, width) == 4);
static_assert(offsetof(BitmapInfoHeader, height) == 8);
static_assert(offsetof(BitmapInfoHeader, planes) == 12);
static_assert(offsetof(BitmapInfoHeader, bitCount) == 14);
static_assert(offsetof(BitmapInfoHeader, compression) == 16);
static_assert(offsetof(BitmapInfoHeader, sizeImage) == 20);
static_assert(offsetof(BitmapInfoHeader, xPelsPerMeter) == 24);
static_assert(offsetof(BitmapInfoHeader, yPelsPerMeter) == 28);
static_assert(offsetof(BitmapInfoHeader, clrUsed) == 32);
static_assert(offsetof(BitmapInfoHeader, clrImportant) == 36);
static_assert(sizeof(BitmapInfoHeader) == 40);

// 'strf' of an audio stream; the 16-byte PCMWAVEFORMAT prefix is all the writer reads.
struct WaveFormatEx {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
static_assert(offsetof(WaveFormatEx, formatTag) == 0);
static_assert(offsetof(WaveFormatEx, channels) == 2);
static_assert(offsetof(WaveFormatEx, samplesPerSec) == 4);
static_assert(offsetof(WaveFormatEx, avgBytesPerSec) == 8);
static_assert(offsetof(WaveFormatEx, blockAlign) == 12);
static_assert(offsetof(WaveFormatEx, bitsPerSample) == 14);
static_assert(offsetof(WaveFormatEx, extraSize) == 16);
static_assert(sizeof(WaveFormatEx) == 18);
inline constexpr size_t kPcmWaveFormatBytes = 16;   // WAVEFORMATEX without extraSize

#pragma pack(pop)

}  // namespace dvsupport::riff
