// The records the host passes to an importer plug-in, byte-packed with the host's offsets.
// Fields the importer neither reads nor writes are named for their offset; each record is at
// least as long as the host's view of it that the importer touches.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "host records hold 32-bit addresses");

namespace host {

#pragma pack(push, 1)

// Filled at start-up: how the host may use the importer.
struct ImporterStartupRecord {
    int32_t field0;  // the host's
    int32_t field4;
    int32_t field8;  // the host's
    int32_t field12;
    int32_t field16;
    int32_t field20;
    int32_t field24;
    int32_t field28;
    int32_t field32;
    int32_t field36;
    int32_t field40;
    int32_t field44;
    int32_t field48;
    int32_t field52;
};
static_assert(offsetof(ImporterStartupRecord, field4) == 4);
static_assert(offsetof(ImporterStartupRecord, field12) == 12);
static_assert(offsetof(ImporterStartupRecord, field16) == 16);
static_assert(offsetof(ImporterStartupRecord, field20) == 20);
static_assert(offsetof(ImporterStartupRecord, field24) == 24);
static_assert(offsetof(ImporterStartupRecord, field28) == 28);
static_assert(offsetof(ImporterStartupRecord, field32) == 32);
static_assert(offsetof(ImporterStartupRecord, field36) == 36);
static_assert(offsetof(ImporterStartupRecord, field40) == 40);
static_assert(offsetof(ImporterStartupRecord, field44) == 44);
static_assert(offsetof(ImporterStartupRecord, field48) == 48);
static_assert(offsetof(ImporterStartupRecord, field52) == 52);
static_assert(sizeof(ImporterStartupRecord) == 56);

// What the opened file holds; 32-bit fields sit at odd offsets.
struct FileDescriptionRecord {
    uint8_t field0;  // flags the host defines
    uint8_t field1;
    int32_t frameWidth;
    int32_t frameHeight;
    uint8_t field10[2];
    int16_t pixelDepth;
    int32_t field14;
    uint8_t field18[13];
    uint8_t field31;
    uint8_t field32;
    uint8_t field33[129];
    int32_t timeScale;      // time units per second
    int32_t timeSampleSize; // time units per frame
    int32_t videoDuration;  // in time units
    uint8_t field174;
    uint8_t field175;
    uint8_t field176;
    uint8_t field177[133];
    int32_t audioRate;      // sample frames per second
    int32_t audioBits;      // bits per sample
    int32_t audioDuration;  // in time units
};
static_assert(offsetof(FileDescriptionRecord, field1) == 1);
static_assert(offsetof(FileDescriptionRecord, frameWidth) == 2);
static_assert(offsetof(FileDescriptionRecord, frameHeight) == 6);
static_assert(offsetof(FileDescriptionRecord, pixelDepth) == 12);
static_assert(offsetof(FileDescriptionRecord, field14) == 14);
static_assert(offsetof(FileDescriptionRecord, field31) == 31);
static_assert(offsetof(FileDescriptionRecord, field32) == 32);
static_assert(offsetof(FileDescriptionRecord, timeScale) == 162);
static_assert(offsetof(FileDescriptionRecord, timeSampleSize) == 166);
static_assert(offsetof(FileDescriptionRecord, videoDuration) == 170);
static_assert(offsetof(FileDescriptionRecord, field175) == 175);
static_assert(offsetof(FileDescriptionRecord, field176) == 176);
static_assert(offsetof(FileDescriptionRecord, audioRate) == 310);
static_assert(offsetof(FileDescriptionRecord, audioBits) == 314);
static_assert(offsetof(FileDescriptionRecord, audioDuration) == 318);
static_assert(sizeof(FileDescriptionRecord) == 322);

// The open request: the path in the ANSI code page.
struct OpenRequestRecord {
    uint8_t field0[14];
    char path[MAX_PATH];
};
static_assert(offsetof(OpenRequestRecord, path) == 14);

// The one file format the importer offers.
struct FormatDescriptionRecord {
    uint32_t fileType;
    uint8_t field4[8];
    char description[256];
    char formatName[32];
    char extensions[256];
};
static_assert(offsetof(FormatDescriptionRecord, description) == 12);
static_assert(offsetof(FormatDescriptionRecord, formatName) == 268);
static_assert(offsetof(FormatDescriptionRecord, extensions) == 300);

// One picture at the size the host wants, 32-bit pixels, bottom-up.
struct FrameRequestRecord {
    int32_t field0;
    int32_t width;
    int32_t height;
    uint8_t field12[32];
    int32_t rowBytes;
    uint8_t* pixels;
    uint32_t bufferBytes;  // 0 when the host leaves it unset
    uint8_t field56[28];
    int32_t position;      // in time units of 1/2997 second
};
static_assert(offsetof(FrameRequestRecord, width) == 4);
static_assert(offsetof(FrameRequestRecord, height) == 8);
static_assert(offsetof(FrameRequestRecord, rowBytes) == 44);
static_assert(offsetof(FrameRequestRecord, pixels) == 48);
static_assert(offsetof(FrameRequestRecord, bufferBytes) == 52);
static_assert(offsetof(FrameRequestRecord, position) == 84);
static_assert(sizeof(FrameRequestRecord) == 88);

// A stretch of the file's sound, by byte offset and count.
struct AudioRequestRecord {
    int32_t field0;
    int32_t field4;
    int32_t start;
    uint32_t count;
    uint8_t* buffer;
};
static_assert(offsetof(AudioRequestRecord, start) == 8);
static_assert(offsetof(AudioRequestRecord, count) == 12);
static_assert(offsetof(AudioRequestRecord, buffer) == 16);
static_assert(sizeof(AudioRequestRecord) == 20);

#pragma pack(pop)

// The importer's time base: 1/2997 second, 100 units a frame (29.97 frames per second).
inline constexpr int32_t kImportTimeScale = 2997;
inline constexpr int32_t kImportUnitsPerFrame = 100;

}  // namespace host
