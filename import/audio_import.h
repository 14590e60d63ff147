// The audio request: a stretch of an opened file's sound, read from its primary audio stream in
// chunks of a fifth of a second into one block from the host, each read awaited on an event
// for at most 2000 ms. Holds nothing between requests; runs on the host's thread.
#pragma once

#include <cstdint>

#include "host/host_services.h"
#include "host/importer_records.h"
#include "import/import_platform.h"

inline constexpr DWORD kAudioReadTimeoutMs = 2000;
// How long a timed-out read is given to end once it is aborted.
inline constexpr DWORD kAudioAbortWaitMs = 2000;

// Copies up to request.count bytes of the sound from byte request.start on, `bytesPerSecond`
// being the file's rate, into request.buffer. Nothing is delivered when the stream has no
// audio, the chunk would be 0 bytes, or the host's memory services give no block.
void ImportAudio(IAMMultiMediaStream* stream, int32_t bytesPerSecond,
                 const host::MemoryServices* memory, const host::AudioRequestRecord& request);

// The host's memory services for the importer, or null when HostParams does not lead to both
// procedures the audio request needs.
const host::MemoryServices* ImporterMemoryServices(const host::HostParams* hostParams);
