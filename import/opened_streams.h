// What the opened multimedia stream says of the file, checked before the open request answers:
// the picture the DV frames carry (this importer reads NTSC DV, 720 x 480 at 29.97 frames a
// second; a 625/50 or high-definition DV file may carry the same "dvsd" handler) and the sound,
// which is handed to the host only as 16-bit stereo PCM.
#pragma once

#include <cstdint>

#include "import/import_platform.h"

// kImportServed, or kImportNotDv when the video stream reports a picture other than NTSC DV's.
// A stream that reports nothing passes (*reported false): a file the platform can't decode is
// opened all the same, and its frame requests deliver nothing.
int32_t CheckOpenedPicture(IAMMultiMediaStream* stream, bool* reported);

// Sets the audio stream to 16-bit stereo PCM at the file's own rate, where it is not already,
// and gives its bytes per second (0 when the stream reports none). kImportNoUsableStream when
// the sound must be there (`required`: a separate sound stream of a file whose picture the
// platform decodes) and can't be read or converted.
int32_t SettleOpenedSound(IAMMultiMediaStream* stream, bool required, int32_t* bytesPerSecond);

// The NTSC DV frame period in 100-ns units is 333667 (1001/30000 s); a stream's rounding of it
// may differ by a few units, 625/50's 400000 does not come near.
bool IsNtscFramePeriod(STREAM_TIME period);
bool IsHostSoundFormat(const WAVEFORMATEX& format);
