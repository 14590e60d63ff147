// The multimedia streaming classes, present in every process without registration as the
// system's classes are on Windows.
#include <dv_com_builtin.h>

#include "platform/amstream/audio_data.h"
#include "platform/amstream/multimedia_stream.h"

namespace {

const DvBuiltinClass kMultiMediaStream(CLSID_AMMultiMediaStream, "AMMultiMediaStream",
                                       &dvamstream::MultiMediaStream::Create);
const DvBuiltinClass kAudioData(CLSID_AMAudioData, "AMAudioData", &dvamstream::AudioData::Create);

}  // namespace
