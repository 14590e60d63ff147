// The open request's probe: the AVIFile library tests that a file is DV AVI and reads its
// length and sound rate. Every probe that passes the video stream test rewrites the
// module-wide values, also one then refused for want of a sound stream.
#pragma once

#include <cstdint>

#include "import/dv_file_record.h"

// kImportServed with `facts` filled, or the refusal (kImportNoUsableStream, kImportNotDv).
int32_t ProbeDvFile(const char* path, FileFacts* facts);

// The bytes per second of a separate PCM stream from its header (rate / scale x block size)
// or, where the header cannot give it, its format's average bytes per second; 0 when neither
// gives a positive 32-bit value. Other writers store rate 32000 with scale 1 and the 4-byte
// block in the sample size, ours too; taking the rate alone would read a quarter of the sound.
int32_t AudioBytesPerSecondOf(uint32_t rate, uint32_t scale, uint32_t sampleSize,
                              uint32_t formatBlockAlign, uint32_t formatAvgBytesPerSec);
