// Multimedia streaming for the Linux build: the multimedia stream, its media streams and their
// samples, the interfaces every kind of stream shares. Method order follows the documented
// interface definitions.
#pragma once

#include "windows.h"

struct IMultiMediaStream;
struct IMediaStream;
struct IStreamSample;

typedef GUID MSPID;
#ifdef __cplusplus
typedef REFGUID REFMSPID;
#endif
// Stream time in 100-ns units.
typedef LONGLONG STREAM_TIME;
typedef void* PAPCFUNC;

typedef enum { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 } STREAM_TYPE;
typedef enum { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 } STREAM_STATE;
typedef enum {
    COMPSTAT_NOUPDATEOK = 0x1,
    COMPSTAT_WAIT = 0x2,
    COMPSTAT_ABORT = 0x4,
} COMPLETION_STATUS_FLAGS;

// IMultiMediaStream::GetInformation flags.
enum { MMSSF_HASCLOCK = 0x1, MMSSF_SUPPORTSEEK = 0x2, MMSSF_ASYNCHRONOUS = 0x4 };
// IStreamSample::Update flags.
enum { SSUPDATE_ASYNC = 0x1, SSUPDATE_CONTINUOUS = 0x2 };

// ---- Results ---------------------------------------------------------------------------------
#define MS_ERROR_CODE(x) MAKE_HRESULT(1, FACILITY_ITF, (x) + 0x400)
#define MS_SUCCESS_CODE(x) MAKE_HRESULT(0, FACILITY_ITF, x)
#define MS_S_PENDING MS_SUCCESS_CODE(1)
#define MS_S_NOUPDATE MS_SUCCESS_CODE(2)
#define MS_S_ENDOFSTREAM MS_SUCCESS_CODE(3)
#define MS_E_SAMPLEALLOC MS_ERROR_CODE(1)
#define MS_E_PURPOSEID MS_ERROR_CODE(2)
#define MS_E_NOSTREAM MS_ERROR_CODE(3)
#define MS_E_NOSEEKING MS_ERROR_CODE(4)
#define MS_E_INCOMPATIBLE MS_ERROR_CODE(5)
#define MS_E_BUSY MS_ERROR_CODE(6)
#define MS_E_NOTINIT MS_ERROR_CODE(7)
#define MS_E_SOURCEALREADYDEFINED MS_ERROR_CODE(8)
#define MS_E_INVALIDSTREAMTYPE MS_ERROR_CODE(9)
#define MS_E_NOTRUNNING MS_ERROR_CODE(10)

// ---- Interfaces ------------------------------------------------------------------------------
struct IMultiMediaStream : public IUnknown {
    STDMETHOD(GetInformation)(DWORD* flags, STREAM_TYPE* type) PURE;
    STDMETHOD(GetMediaStream)(REFMSPID purpose, IMediaStream** stream) PURE;
    STDMETHOD(EnumMediaStreams)(LONG index, IMediaStream** stream) PURE;
    STDMETHOD(GetState)(STREAM_STATE* state) PURE;
    STDMETHOD(SetState)(STREAM_STATE state) PURE;
    STDMETHOD(GetTime)(STREAM_TIME* time) PURE;
    STDMETHOD(GetDuration)(STREAM_TIME* duration) PURE;
    STDMETHOD(Seek)(STREAM_TIME time) PURE;
    STDMETHOD(GetEndOfStreamEventHandle)(HANDLE* event) PURE;
};

struct IMediaStream : public IUnknown {
    STDMETHOD(GetMultiMediaStream)(IMultiMediaStream** multiMediaStream) PURE;
    STDMETHOD(GetInformation)(MSPID* purpose, STREAM_TYPE* type) PURE;
    STDMETHOD(SetSameFormat)(IMediaStream* streamWithFormat, DWORD flags) PURE;
    STDMETHOD(AllocateSample)(DWORD flags, IStreamSample** sample) PURE;
    STDMETHOD(CreateSharedSample)(IStreamSample* existing, DWORD flags,
                                  IStreamSample** sample) PURE;
    STDMETHOD(SendEndOfStream)(DWORD flags) PURE;
};

struct IStreamSample : public IUnknown {
    STDMETHOD(GetMediaStream)(IMediaStream** stream) PURE;
    STDMETHOD(GetSampleTimes)(STREAM_TIME* start, STREAM_TIME* end, STREAM_TIME* current) PURE;
    STDMETHOD(SetSampleTimes)(const STREAM_TIME* start, const STREAM_TIME* end) PURE;
    // Without SSUPDATE_ASYNC, an event or an APC the update completes before it returns; with
    // an event it answers MS_S_PENDING and signals the event from a streaming thread when the
    // sample is filled (or has failed: CompletionStatus then tells why).
    STDMETHOD(Update)(DWORD flags, HANDLE event, PAPCFUNC apc, DWORD_PTR apcData) PURE;
    STDMETHOD(CompletionStatus)(DWORD flags, DWORD milliseconds) PURE;
};

EXTERN_C DV_PLATFORM_API const IID IID_IMultiMediaStream;
EXTERN_C DV_PLATFORM_API const IID IID_IMediaStream;
EXTERN_C DV_PLATFORM_API const IID IID_IStreamSample;
EXTERN_C DV_PLATFORM_API const MSPID MSPID_PrimaryVideo;
EXTERN_C DV_PLATFORM_API const MSPID MSPID_PrimaryAudio;
