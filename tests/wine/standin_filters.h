// Recording stand-ins for the three platform components an export graph needs that Wine lacks
// or cannot serve: the DV video encoder (Wine has none), the AVI multiplexer (Wine's refuses
// PCM sound) and, to see the end of the file, the file writer. They are registered in the
// private Wine prefix under the platform's own class identifiers, so DvCompile creates them
// exactly as it creates the real ones, and they take what DvFeed and DvCompile connect:
//
//   encoder:      "Input" (RGB24 video)  ->  "Output" (dvsd video, one sample per picture)
//   multiplexer:  "AVI Out" (stream), "Input 01" (video), "Input 02" (PCM sound, offered only
//                 once "Input 01" is connected, as the platform's multiplexer does)
//   file writer:  "in" (stream), IFileSinkFilter
//
// Every picture and sound sample is recorded whole (standin_store.h); the multiplexer passes
// end-of-stream on once all its connected inputs ended, and the file writer then reports
// EC_COMPLETE, as a renderer does.
#pragma once

#include <streams.h>

namespace standins {

CUnknown* CALLBACK CreateEncoder(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CALLBACK CreateMultiplexer(LPUNKNOWN outer, HRESULT* phr);
CUnknown* CALLBACK CreateFileWriter(LPUNKNOWN outer, HRESULT* phr);

}  // namespace standins
