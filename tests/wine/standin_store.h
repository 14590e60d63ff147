// The stand-ins' record, inside the stand-in module: written by the filters on DvFeed's
// streaming threads and on the host's thread, read by the runner once the request answered.
#pragma once

#include "tests/wine/standin_recording.h"

#include <dshow.h>

namespace standins {

void RecordSample(StandInStream stream, IMediaSample* sample);
void RecordEndOfStream(StandInStream stream);
void RecordWriterEndOfStream();
void RecordMultiplexerPass();
void RecordCreated();
void RecordDestroyed();
void RecordFileName(LPCOLESTR name);
void RecordWriterJoined();
void RecordPictureType(const AM_MEDIA_TYPE& type);
void RecordSoundType(const AM_MEDIA_TYPE& type);

}  // namespace standins
