// What the recording stand-ins for the platform's DV video encoder, AVI multiplexer and file
// writer received during a compile request. The record lives in the stand-in module (loaded
// into the runner's process by COM when DvCompile creates the filters); the runner links
// against the module and reads it through these calls after the request has answered.
#pragma once

#include <windows.h>

#ifdef DV_STANDINS_MODULE
#define DV_STANDINS_API extern "C" __declspec(dllexport)
#else
#define DV_STANDINS_API extern "C" __declspec(dllimport)
#endif

enum StandInStream : LONG {
    kStandInPictures = 0,  // the encoder's input: DvFeed's video samples, whole
    kStandInEncoded = 1,   // the multiplexer's first input: the encoder's output samples
    kStandInSound = 2,     // the multiplexer's second input: DvFeed's audio samples, whole
    kStandInStreamCount = 3,
};

struct StandInSummary {
    LONG samples[kStandInStreamCount];
    LONG endOfStreams[kStandInStreamCount];
    LONG writerEndOfStreams;  // end-of-stream calls the file writer's input pin received
    LONG multiplexerPasses;   // end-of-streams the multiplexer passed on to the file writer
    LONG filtersCreated;      // stand-in objects COM created
    LONG filtersDestroyed;
    BOOL writerNamedBeforeJoining;  // SetFileName came before the writer joined a graph
    WCHAR writerFileName[MAX_PATH];
    // The connected types the pins agreed on.
    LONG pictureWidth, pictureHeight, pictureBitCount;
    GUID pictureSubtype;
    DWORD soundRate;
    WORD soundChannels, soundBits;
};

// Forgets everything recorded.
DV_STANDINS_API void StandInsReset(void);
DV_STANDINS_API void StandInsSummarize(StandInSummary* summary);
// Sample `index` of `stream` as it arrived: its bytes (the actual data length), its time stamps
// (S_OK from GetTime in *timeResult). Null past the end.
DV_STANDINS_API const BYTE* StandInsSample(LONG stream, LONG index, LONG* length, LONGLONG* start,
                                           LONGLONG* stop, HRESULT* timeResult);
