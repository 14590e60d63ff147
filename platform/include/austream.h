// The audio media stream of a multimedia stream: samples that are audio data objects, memory
// the caller owns described by a WAVEFORMATEX.
#pragma once

#include "mmstream.h"

struct IAudioMediaStream;
struct IAudioStreamSample;
struct IMemoryData;
struct IAudioData;

struct IAudioMediaStream : public IMediaStream {
    STDMETHOD(GetFormat)(WAVEFORMATEX* format) PURE;
    STDMETHOD(SetFormat)(const WAVEFORMATEX* format) PURE;
    STDMETHOD(CreateSample)(IAudioData* audioData, DWORD flags, IAudioStreamSample** sample) PURE;
};

struct IAudioStreamSample : public IStreamSample {
    STDMETHOD(GetAudioData)(IAudioData** audioData) PURE;
};

struct IMemoryData : public IUnknown {
    // The buffer stays the caller's; the object only refers to it.
    STDMETHOD(SetBuffer)(DWORD size, BYTE* data, DWORD flags) PURE;
    STDMETHOD(GetInfo)(DWORD* length, BYTE** data, DWORD* actualData) PURE;
    STDMETHOD(SetActual)(DWORD validBytes) PURE;
};

struct IAudioData : public IMemoryData {
    STDMETHOD(GetFormat)(WAVEFORMATEX* format) PURE;
    STDMETHOD(SetFormat)(const WAVEFORMATEX* format) PURE;
};

EXTERN_C DV_PLATFORM_API const IID IID_IAudioMediaStream;
EXTERN_C DV_PLATFORM_API const IID IID_IAudioStreamSample;
EXTERN_C DV_PLATFORM_API const IID IID_IMemoryData;
EXTERN_C DV_PLATFORM_API const IID IID_IAudioData;
