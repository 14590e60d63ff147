// The open request's probe: the AVIFile library tests that a file is DV AVI and reads its
// length and sound rate. Every probe that passes the video stream test rewrites the
// module-wide values, also one then refused for want of a sound stream.
#pragma once

#include <cstdint>

#include "import/dv_file_record.h"

// kImportServed with `facts` filled, or the refusal (kImportNoUsableStream, kImportNotDv).
int32_t ProbeDvFile(const char* path, FileFacts* facts);

// The bytes per second of a separate PCM stream from its header: rate / scale samples a second
// of sampleSize bytes each; 0 when the header does not give a positive 32-bit value. Writers
// store rate 32000 with scale 1 (ffmpeg, ours) or rate 128000 with scale 4 (dvgrab), the 4-byte
// block in the sample size; taking the rate alone would read a quarter of the sound.
int32_t AudioBytesPerSecondOf(uint32_t rate, uint32_t scale, uint32_t sampleSize);
