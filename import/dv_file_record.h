// The per-file record: its address is the file handle the host keeps. The module knows every
// record it made and not yet closed, so a handle it never made, or one already closed, is
// recognised and left alone. Host thread only; the module takes no locks.
#pragma once

#include <cstdint>

#include "import/import_platform.h"

struct DvFileRecord {
    IAMMultiMediaStream* multiMediaStream;  // one reference; primary video and audio streams
    IDirectDraw* directDraw;                // one reference; the video stream's surfaces
    int32_t sourceWidth;                    // this file's picture, as the probe found it
    int32_t sourceHeight;
    int32_t audioBytesPerSecond;            // this file's sound as the host gets it: 16-bit stereo
};

// What the probe learnt of a file, carried into its record.
struct FileFacts {
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t audioBytesPerSecond = 0;  // 0: the headers do not say; the opened stream will
    bool interleaved = false;  // one "iavs"-style stream: the sound lies inside the DV frames
};

// Builds the DirectDraw object and the multimedia stream on `widePath`, checks what its streams
// report (opened_streams.h) and registers the record. kImportServed with *record set, or the
// open request's refusal; then nothing it made is left behind.
int32_t CreateFileRecord(const WCHAR* widePath, const FileFacts& facts, DvFileRecord** record);

// The record behind `handle` if this module made it and has not closed it, else null.
DvFileRecord* FindFileRecord(const void* handle);

// Releases the record's interfaces and frees it; an unknown or closed handle is ignored.
void CloseFileRecord(const void* handle);
