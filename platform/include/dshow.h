// DirectShow names for the Linux build: the filter, pin, sample and graph interfaces, the
// media-type records, the error and event codes, and the platform's class identifiers.
// Method order follows the documented interface definitions, so a vtable built here has the
// layout a Windows caller expects.
#pragma once

#include "windows.h"

// Declares the vocabulary shared by filters, the graph that joins them and the applications that
// drive the graph. Two pins agree on an AM_MEDIA_TYPE when they connect and settle on an
// IMemAllocator; samples then pass from an output pin into IMemInputPin::Receive on the next
// filter, with IReferenceClock giving the time at which a sample is due. Applications steer
// through IMediaControl, IMediaSeeking and IMediaEvent, find devices through ICreateDevEnum
// monikers, and work tape decks through the IAMExt interfaces. REFERENCE_TIME counts
// 100-nanosecond units, so one second is 10,000,000, whereas REFTIME holds seconds as a double.
typedef LONGLONG REFERENCE_TIME;
typedef double REFTIME;
typedef LONG_PTR OAEVENT;
typedef LONG_PTR OAHWND;
typedef long OAFilterState;
typedef DWORD_PTR HSEMAPHORE;
typedef DWORD_PTR HEVENT;

struct IBaseFilter;
struct IPin;
struct IFilterGraph;
struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IMemAllocator;
struct IMediaSample;
struct IReferenceClock;
struct IBindCtx;
struct IErrorLog;
struct IEnumMoniker;
struct IMoniker;
struct IEnumRegFilters;

// ---- Media types ------------------------------------------------------------------------
typedef struct _AMMediaType {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    // Says which structure pbFormat points to. Check it, and that cbFormat is at least that
    // structure's size (88 for a VIDEOINFOHEADER), before casting pbFormat.
    GUID formattype;
    IUnknown* pUnk;
    // The block at pbFormat is task memory owned by the record, and pUnk, if set, is a reference
    // it owns. Assigning one AM_MEDIA_TYPE to another copies just the pointers, so a real copy
    // must allocate a new block and add a reference; otherwise both records free the same memory.
    ULONG cbFormat;
    BYTE* pbFormat;
} AM_MEDIA_TYPE;

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128
typedef struct _PinInfo {
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;
typedef struct _FilterInfo {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;
} FILTER_INFO;
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;
typedef struct _AllocatorProperties {
    // The pool takes at least cBuffers * cbBuffer bytes: 4 buffers of 144,000 need 576,000.
    // cbPrefix bytes lie ahead of each buffer's data and are not counted in cbBuffer.
    long cBuffers;
    long cbBuffer;
    long cbAlign;
    long cbPrefix;
} ALLOCATOR_PROPERTIES;

typedef enum { Famine = 0, Flood = 1 } QualityMessageType;
typedef struct {
    QualityMessageType Type;
    // Thousandths of the current data rate: 1000 asks for no change, 500 for half as much and 2000
    // for twice as much. Late is positive when samples arrive after their time.
    long Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
} Quality;

typedef struct tagVIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // Frame duration, not frame rate: 25 frames a second is 10,000,000 / 25 = 400,000.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;
#define iPALETTE_COLORS 256
#define iMASK_COLORS 3
typedef struct {
    DWORD dwBitMasks[iMASK_COLORS];
    RGBQUAD bmiColors[iPALETTE_COLORS];
} TRUECOLORINFO;
typedef struct tagVIDEOINFO {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
    // The union begins right behind bmiHeader, at offset 88. bmiColors and dwBitMasks both start
    // there, while TrueColorInfo has the three masks first and its palette 12 bytes later, at 100.
    union {
        RGBQUAD bmiColors[iPALETTE_COLORS];
        DWORD dwBitMasks[iMASK_COLORS];
        TRUECOLORINFO TrueColorInfo;
    };
} VIDEOINFO;
// Works on VIDEOINFOHEADER and VIDEOINFO pointers because both keep bmiHeader at the same offset.
// The cast accepts any pointer, so the caller must already know that the block holds a video
// format.
#define HEADER(pVideoInfo) (&(((VIDEOINFOHEADER*)(pVideoInfo))->bmiHeader))

// DV format block (FORMAT_DvInfo), as the DV stream formats declare it.
typedef struct tag_DVINFO {
    DWORD dwDVAAuxSrc;
    DWORD dwDVAAuxCtl;
    DWORD dwDVAAuxSrc1;
    DWORD dwDVAAuxCtl1;
    DWORD dwDVVAuxSrc;
    DWORD dwDVVAuxCtl;
    DWORD dwDVReserved[2];
} DVINFO;

#ifdef __cplusplus
// 16 + 16 + 4 + 4 + 4 puts formattype at 44 in each build, while the total of 72 applies to
// four-byte pointers alone, because pUnk and pbFormat grow in a 64-bit build.
static_assert(sizeof(AM_MEDIA_TYPE) == 72 || sizeof(void*) == 8, "AM_MEDIA_TYPE is 72 bytes");
static_assert(__builtin_offsetof(AM_MEDIA_TYPE, formattype) == 44, "formattype at 44");
static_assert(__builtin_offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40, "AvgTimePerFrame at 40");
static_assert(__builtin_offsetof(VIDEOINFOHEADER, bmiHeader) == 48, "bmiHeader at 48");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER is 88 bytes");
// 88 bytes of header, 12 of masks and 256 * 4 of palette make 1124; the eight-byte alignment of
// AvgTimePerFrame rounds this up to 1128.
static_assert(sizeof(VIDEOINFO) == 1128, "VIDEOINFO is 1128 bytes");
static_assert(sizeof(DVINFO) == 32, "DVINFO is 32 bytes");
#endif

// ---- Interfaces ---------------------------------------------------------------------------
struct IReferenceClock : public IUnknown {
    STDMETHOD(GetTime)(REFERENCE_TIME* time) PURE;
    // The event is due when the clock reaches baseTime + streamTime: 50,000,000 + 10,000,000 fires
    // at 60,000,000. It fires once, whereas AdvisePeriodic releases its semaphore at each
    // periodTime until Unadvise is given the cookie.
    STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                          DWORD_PTR* cookie) PURE;
    STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                              HSEMAPHORE semaphore, DWORD_PTR* cookie) PURE;
    STDMETHOD(Unadvise)(DWORD_PTR cookie) PURE;
};

struct IMediaFilter : public IPersist {
    STDMETHOD(Stop)() PURE;
    STDMETHOD(Pause)() PURE;
    // `start` is the clock time that counts as stream time zero, so a sample stamped 10,000,000 is
    // due at start + 10,000,000. Filters go from stopped to running by way of paused, where
    // renderers receive their first sample.
    STDMETHOD(Run)(REFERENCE_TIME start) PURE;
    // VFW_S_STATE_INTERMEDIATE, returned when a change is still under way at the timeout, is a
    // success code, as is VFW_S_CANT_CUE from a paused filter with no data to give. SUCCEEDED
    // alone cannot tell either from S_OK.
    STDMETHOD(GetState)(DWORD milliSecsTimeout, FILTER_STATE* state) PURE;
    STDMETHOD(SetSyncSource)(IReferenceClock* clock) PURE;
    STDMETHOD(GetSyncSource)(IReferenceClock** clock) PURE;
};

struct IBaseFilter : public IMediaFilter {
    STDMETHOD(EnumPins)(IEnumPins** pins) PURE;
    STDMETHOD(FindPin)(LPCWSTR id, IPin** pin) PURE;
    STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) PURE;
    STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) PURE;
    STDMETHOD(QueryVendorInfo)(LPWSTR* vendorInfo) PURE;
};

struct IPin : public IUnknown {
    // Called on the output pin, which proposes the type and calls ReceiveConnection on
    // `receivePin`. Each pin records its own half of the link, so breaking it takes a Disconnect
    // on both.
    STDMETHOD(Connect)(IPin* receivePin, const AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(ReceiveConnection)(IPin* connector, const AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(Disconnect)() PURE;
    STDMETHOD(ConnectedTo)(IPin** pin) PURE;
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(QueryPinInfo)(PIN_INFO* info) PURE;
    STDMETHOD(QueryDirection)(PIN_DIRECTION* dir) PURE;
    STDMETHOD(QueryId)(LPWSTR* id) PURE;
    // A refused type can come back as S_FALSE, which SUCCEEDED accepts, so compare with S_OK.
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** types) PURE;
    STDMETHOD(QueryInternalConnections)(IPin** pins, ULONG* count) PURE;
    // This call and the three after it arrive at input pins and are passed on downstream.
    // BeginFlush makes waiting calls give up and samples be refused, EndFlush ends that state, and
    // NewSegment comes before the samples it applies to, whose times are then measured from
    // `start`.
    STDMETHOD(EndOfStream)() PURE;
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;
    STDMETHOD(NewSegment)(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) PURE;
};

struct IEnumPins : public IUnknown {
    // Returns S_OK when `count` items were delivered and S_FALSE when fewer were left, so
    // `fetched` tells how many are valid; it may be null when count is 1. Each pin handed out
    // carries a reference for the caller to release.
    STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumPins** clone) PURE;
};

struct IEnumMediaTypes : public IUnknown {
    STDMETHOD(Next)(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMediaTypes** clone) PURE;
};

struct IEnumFilters : public IUnknown {
    STDMETHOD(Next)(ULONG count, IBaseFilter** filters, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFilters** clone) PURE;
};

struct IFilterGraph : public IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) PURE;
    STDMETHOD(RemoveFilter)(IBaseFilter* filter) PURE;
    STDMETHOD(EnumFilters)(IEnumFilters** filters) PURE;
    STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** filter) PURE;
    // Joins exactly these two pins or fails, whereas IGraphBuilder::Connect may place other
    // filters between them.
    STDMETHOD(ConnectDirect)(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(Reconnect)(IPin* pin) PURE;
    STDMETHOD(Disconnect)(IPin* pin) PURE;
    STDMETHOD(SetDefaultSyncSource)() PURE;
};

struct IGraphBuilder : public IFilterGraph {
    STDMETHOD(Connect)(IPin* out, IPin* in) PURE;
    STDMETHOD(Render)(IPin* out) PURE;
    STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR playList) PURE;
    STDMETHOD(AddSourceFilter)(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) PURE;
    STDMETHOD(SetLogFile)(DWORD_PTR file) PURE;
    STDMETHOD(Abort)() PURE;
    STDMETHOD(ShouldOperationContinue)() PURE;
};

struct IMediaSample : public IUnknown {
    STDMETHOD(GetPointer)(BYTE** buffer) PURE;
    // The capacity of the buffer; GetActualDataLength gives the part that holds data, from 0 up to
    // this size. Both return a long directly, not an HRESULT, so FAILED has no meaning on them.
    STDMETHOD_(long, GetSize)() PURE;
    STDMETHOD(GetTime)(REFERENCE_TIME* start, REFERENCE_TIME* end) PURE;
    STDMETHOD(SetTime)(REFERENCE_TIME* start, REFERENCE_TIME* end) PURE;
    // Answers S_OK for yes and S_FALSE for no, as do IsPreroll and IsDiscontinuity. Both are
    // success codes and S_OK is zero, so neither SUCCEEDED nor a plain truth test gives the
    // answer.
    STDMETHOD(IsSyncPoint)() PURE;
    STDMETHOD(SetSyncPoint)(BOOL sync) PURE;
    STDMETHOD(IsPreroll)() PURE;
    STDMETHOD(SetPreroll)(BOOL preroll) PURE;
    STDMETHOD_(long, GetActualDataLength)() PURE;
    STDMETHOD(SetActualDataLength)(long length) PURE;
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** mt) PURE;
    STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(IsDiscontinuity)() PURE;
    STDMETHOD(SetDiscontinuity)(BOOL discontinuity) PURE;
    STDMETHOD(GetMediaTime)(LONGLONG* start, LONGLONG* end) PURE;
    STDMETHOD(SetMediaTime)(LONGLONG* start, LONGLONG* end) PURE;
};

#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
#define AM_GBF_NOWAIT 4
#define AM_GBF_NODDSURFACELOCK 8

struct IMemAllocator : public IUnknown {
    // Comes before Commit, since the sizes are fixed while memory is committed or buffers are out.
    // `actual` can differ from `request`, and it is the actual figures that users of the buffers
    // must go by.
    STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) PURE;
    STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* props) PURE;
    STDMETHOD(Commit)() PURE;
    // Wakes threads blocked in GetBuffer, which then fail with VFW_E_NOT_COMMITTED. A streaming
    // thread stuck there might otherwise never finish, so this comes before waiting for that
    // thread to end.
    STDMETHOD(Decommit)() PURE;
    STDMETHOD(GetBuffer)(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                         DWORD flags) PURE;
    STDMETHOD(ReleaseBuffer)(IMediaSample* sample) PURE;
};

struct IMemInputPin : public IUnknown {
    // During connection the output pin may ask for the input's allocator and its requirements,
    // then names the final choice with NotifyAllocator, before the first Receive. With readOnly
    // set, the receiver must not write into the samples.
    STDMETHOD(GetAllocator)(IMemAllocator** allocator) PURE;
    STDMETHOD(NotifyAllocator)(IMemAllocator* allocator, BOOL readOnly) PURE;
    STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* props) PURE;
    // The caller's reference covers the length of the call; a filter that keeps the sample longer
    // adds its own. S_FALSE, a success code, tells the sender to stop sending.
    STDMETHOD(Receive)(IMediaSample* sample) PURE;
    STDMETHOD(ReceiveMultiple)(IMediaSample** samples, long count, long* processed) PURE;
    STDMETHOD(ReceiveCanBlock)() PURE;
};

struct IQualityControl : public IUnknown {
    STDMETHOD(Notify)(IBaseFilter* self, Quality q) PURE;
    STDMETHOD(SetSink)(IQualityControl* sink) PURE;
};

struct IAMovieSetup : public IUnknown {
    STDMETHOD(Register)() PURE;
    STDMETHOD(Unregister)() PURE;
};

#define AM_FILTER_MISC_FLAGS_IS_RENDERER 0x00000001
#define AM_FILTER_MISC_FLAGS_IS_SOURCE 0x00000002
struct IAMFilterMiscFlags : public IUnknown {
    STDMETHOD_(ULONG, GetMiscFlags)() PURE;
};

struct IFileSinkFilter : public IUnknown {
    STDMETHOD(SetFileName)(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(GetCurFile)(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) PURE;
};

struct IMediaControl : public IDispatch {
    STDMETHOD(Run)() PURE;
    STDMETHOD(Pause)() PURE;
    STDMETHOD(Stop)() PURE;
    // The state is a FILTER_STATE value in an OAFilterState: 0 stopped, 1 paused, 2 running. Run
    // and Pause can return S_FALSE while the change is still going on, and a call here waits for
    // it, up to msTimeout milliseconds.
    STDMETHOD(GetState)(LONG msTimeout, OAFilterState* state) PURE;
    STDMETHOD(RenderFile)(BSTR fileName) PURE;
    STDMETHOD(AddSourceFilter)(BSTR fileName, IDispatch** unk) PURE;
    STDMETHOD(get_FilterCollection)(IDispatch** unk) PURE;
    STDMETHOD(get_RegFilterCollection)(IDispatch** unk) PURE;
    STDMETHOD(StopWhenReady)() PURE;
};

struct IMediaEvent : public IDispatch {
    STDMETHOD(GetEventHandle)(OAEVENT* event) PURE;
    STDMETHOD(GetEvent)(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) PURE;
    STDMETHOD(WaitForCompletion)(long msTimeout, long* eventCode) PURE;
    STDMETHOD(CancelDefaultHandling)(long eventCode) PURE;
    STDMETHOD(RestoreDefaultHandling)(long eventCode) PURE;
    // Follows each successful GetEvent with the same three values, because for some codes the
    // parameters are strings or references that would otherwise leak.
    STDMETHOD(FreeEventParams)(long eventCode, LONG_PTR param1, LONG_PTR param2) PURE;
};

struct IMediaEventEx : public IMediaEvent {
    STDMETHOD(SetNotifyWindow)(OAHWND window, long message, LONG_PTR instanceData) PURE;
    STDMETHOD(SetNotifyFlags)(long noNotifyFlags) PURE;
    STDMETHOD(GetNotifyFlags)(long* noNotifyFlags) PURE;
};

struct IMediaEventSink : public IUnknown {
    STDMETHOD(Notify)(long eventCode, LONG_PTR param1, LONG_PTR param2) PURE;
};

struct IMediaPosition : public IDispatch {
    STDMETHOD(get_Duration)(REFTIME* length) PURE;
    STDMETHOD(put_CurrentPosition)(REFTIME time) PURE;
    STDMETHOD(get_CurrentPosition)(REFTIME* time) PURE;
    STDMETHOD(get_StopTime)(REFTIME* time) PURE;
    STDMETHOD(put_StopTime)(REFTIME time) PURE;
    STDMETHOD(get_PrerollTime)(REFTIME* time) PURE;
    STDMETHOD(put_PrerollTime)(REFTIME time) PURE;
    STDMETHOD(put_Rate)(double rate) PURE;
    STDMETHOD(get_Rate)(double* rate) PURE;
    STDMETHOD(CanSeekForward)(LONG* canSeek) PURE;
    STDMETHOD(CanSeekBackward)(LONG* canSeek) PURE;
};

enum AM_SEEKING_SeekingFlags {
    AM_SEEKING_NoPositioning = 0x0,
    AM_SEEKING_AbsolutePositioning = 0x1,
    AM_SEEKING_RelativePositioning = 0x2,
    AM_SEEKING_IncrementalPositioning = 0x3,
    // The two low bits hold one choice out of four, so mask before comparing: 0x9 (absolute with
    // ReturnTime) & 0x3 is 0x1. Incremental, 0x3, would otherwise look like absolute and relative
    // together.
    AM_SEEKING_PositioningBitsMask = 0x3,
    AM_SEEKING_SeekToKeyFrame = 0x4,
    AM_SEEKING_ReturnTime = 0x8,
    AM_SEEKING_Segment = 0x10,
    AM_SEEKING_NoFlush = 0x20,
};
enum AM_SEEKING_SeekingCapabilities {
    AM_SEEKING_CanSeekAbsolute = 0x1,
    AM_SEEKING_CanSeekForwards = 0x2,
    AM_SEEKING_CanSeekBackwards = 0x4,
    AM_SEEKING_CanGetCurrentPos = 0x8,
    AM_SEEKING_CanGetStopPos = 0x10,
    AM_SEEKING_CanGetDuration = 0x20,
    AM_SEEKING_CanPlayBackwards = 0x40,
    AM_SEEKING_CanDoSegments = 0x80,
    AM_SEEKING_Source = 0x100,
};
struct IMediaSeeking : public IUnknown {
    STDMETHOD(GetCapabilities)(DWORD* capabilities) PURE;
    STDMETHOD(CheckCapabilities)(DWORD* capabilities) PURE;
    STDMETHOD(IsFormatSupported)(const GUID* format) PURE;
    STDMETHOD(QueryPreferredFormat)(GUID* format) PURE;
    STDMETHOD(GetTimeFormat)(GUID* format) PURE;
    STDMETHOD(IsUsingTimeFormat)(const GUID* format) PURE;
    STDMETHOD(SetTimeFormat)(const GUID* format) PURE;
    STDMETHOD(GetDuration)(LONGLONG* duration) PURE;
    STDMETHOD(GetStopPosition)(LONGLONG* stop) PURE;
    STDMETHOD(GetCurrentPosition)(LONGLONG* current) PURE;
    STDMETHOD(ConvertTimeFormat)(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) PURE;
    // With AM_SEEKING_ReturnTime in a flag word, the matching value is overwritten by the position
    // in media time, so the arguments must be writable. Relative positions are offsets: `current`
    // at 20,000,000 moves two seconds forward in media time.
    STDMETHOD(SetPositions)(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                            DWORD stopFlags) PURE;
    STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) PURE;
    STDMETHOD(GetAvailable)(LONGLONG* earliest, LONGLONG* latest) PURE;
    STDMETHOD(SetRate)(double rate) PURE;
    STDMETHOD(GetRate)(double* rate) PURE;
    STDMETHOD(GetPreroll)(LONGLONG* preroll) PURE;
};

// ---- Monikers and property bags (filter and device enumeration) ------------------------------
enum VARENUM { VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_BSTR = 8, VT_DISPATCH = 9, VT_BOOL = 11,
               // VT_ARRAY and VT_BYREF are bits added to an element type: an array of bytes is
               // 0x2000 | 17 = 0x2011.
               VT_UNKNOWN = 13, VT_UI1 = 17, VT_UI4 = 19, VT_ARRAY = 0x2000,
               VT_BYREF = 0x4000 };
typedef struct tagSAFEARRAYBOUND { ULONG cElements; LONG lLbound; } SAFEARRAYBOUND;
typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    // Declared with one element but allocated with cDims of them. The data size is cbElements
    // times the product of the cElements values; a bound with 4 elements and lower bound 1 covers
    // indices 1 to 4.
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;
struct tagVARIANT {
    // Names the live member of the union. VariantInit must run on a fresh VARIANT before anything
    // reads or clears it, since VariantClear goes by vt and could take a leftover 8 for a string
    // to free.
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        ULONG ulVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        SAFEARRAY* parray;
        double dblVal;
    };
};
EXTERN_C DV_PLATFORM_API void STDAPICALLTYPE VariantInit(VARIANT* v);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE VariantClear(VARIANT* v);
EXTERN_C DV_PLATFORM_API SAFEARRAY* STDAPICALLTYPE SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE SafeArrayDestroy(SAFEARRAY* array);
// Locks the array and gives a direct pointer to its data; the matching SafeArrayUnaccessData comes
// before SafeArrayDestroy.
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE SafeArrayAccessData(SAFEARRAY* array, void** data);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE SafeArrayUnaccessData(SAFEARRAY* array);

struct IPropertyBag : public IUnknown {
    // On entry vt gives the type wanted, or VT_EMPTY for whatever is stored, so `value` must be
    // initialised first; the caller clears it afterwards.
    STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog* log) PURE;
    STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) PURE;
};

struct IPersistStream : public IPersist {
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(Load)(IStream* stream) PURE;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) PURE;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) PURE;
};

typedef struct _FILETIME { DWORD dwLowDateTime, dwHighDateTime; } FILETIME;
struct IMoniker : public IPersistStream {
    // For a device moniker this yields the filter itself, while BindToStorage yields the property
    // bag that describes the device without creating the filter. `left` is null for a moniker that
    // stands alone.
    STDMETHOD(BindToObject)(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) PURE;
    STDMETHOD(BindToStorage)(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) PURE;
    STDMETHOD(Reduce)(IBindCtx* bc, DWORD howFar, IMoniker** left, IMoniker** reduced) PURE;
    STDMETHOD(ComposeWith)(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) PURE;
    STDMETHOD(Enum)(BOOL forward, IEnumMoniker** e) PURE;
    STDMETHOD(IsEqual)(IMoniker* other) PURE;
    STDMETHOD(Hash)(DWORD* hash) PURE;
    STDMETHOD(IsRunning)(IBindCtx* bc, IMoniker* left, IMoniker* newlyRunning) PURE;
    STDMETHOD(GetTimeOfLastChange)(IBindCtx* bc, IMoniker* left, FILETIME* time) PURE;
    STDMETHOD(Inverse)(IMoniker** inverse) PURE;
    STDMETHOD(CommonPrefixWith)(IMoniker* other, IMoniker** prefix) PURE;
    STDMETHOD(RelativePathTo)(IMoniker* other, IMoniker** relative) PURE;
    STDMETHOD(GetDisplayName)(IBindCtx* bc, IMoniker* left, LPOLESTR* name) PURE;
    STDMETHOD(ParseDisplayName)(IBindCtx* bc, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                IMoniker** out) PURE;
    STDMETHOD(IsSystemMoniker)(DWORD* kind) PURE;
};

struct IEnumMoniker : public IUnknown {
    STDMETHOD(Next)(ULONG count, IMoniker** monikers, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMoniker** clone) PURE;
};

struct ICreateDevEnum : public IUnknown {
    // A category with no entries gives S_FALSE and a null enumerator, so SUCCEEDED is not enough
    // before calling Next.
    STDMETHOD(CreateClassEnumerator)(REFCLSID category, IEnumMoniker** e, DWORD flags) PURE;
};

// A device filter learns which device it stands for from the moniker's property bag
// (IMoniker::BindToObject loads it with the bag when the filter supports this interface).
struct IPersistPropertyBag : public IPersist {
    // A class that also implements IBaseFilter inherits IPersist twice, so converting it to
    // IPersist or IUnknown is ambiguous and needs a cast through one of the two interfaces.
    STDMETHOD(InitNew)() PURE;
    STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* log) PURE;
    STDMETHOD(Save)(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) PURE;
};

// ---- Capture graphs and external devices (camcorders, decks) ------------------------------------
struct IFileSinkFilter;
struct IAMCopyCaptureFileProgress;
typedef ULONGLONG DWORDLONG;

struct ICaptureGraphBuilder : public IUnknown {
    STDMETHOD(SetFiltergraph)(IGraphBuilder* graph) PURE;
    STDMETHOD(GetFiltergraph)(IGraphBuilder** graph) PURE;
    // `mux` and `sink` return references for the caller to release; `mux` then serves as the
    // `renderer` of RenderStream, which is how captured data reaches the file.
    STDMETHOD(SetOutputFileName)(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                 IFileSinkFilter** sink) PURE;
    STDMETHOD(FindInterface)(const GUID* category, IBaseFilter* filter, REFIID riid,
                             void** ppv) PURE;
    STDMETHOD(RenderStream)(const GUID* category, IUnknown* source, IBaseFilter* compressor,
                            IBaseFilter* renderer) PURE;
    STDMETHOD(ControlStream)(const GUID* category, IBaseFilter* filter, REFERENCE_TIME* start,
                             REFERENCE_TIME* stop, WORD startCookie, WORD stopCookie) PURE;
    STDMETHOD(AllocCapFile)(LPCOLESTR file, DWORDLONG size) PURE;
    STDMETHOD(CopyCaptureFile)(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                               IAMCopyCaptureFileProgress* callback) PURE;
};

struct IAMExtDevice : public IUnknown {
    STDMETHOD(GetCapability)(LONG capability, LONG* value, double* dblValue) PURE;
    STDMETHOD(get_ExternalDeviceID)(LPOLESTR* id) PURE;
    STDMETHOD(get_ExternalDeviceVersion)(LPOLESTR* version) PURE;
    STDMETHOD(put_DevicePower)(LONG powerMode) PURE;
    STDMETHOD(get_DevicePower)(LONG* powerMode) PURE;
    STDMETHOD(Calibrate)(HEVENT event, LONG mode, LONG* status) PURE;
    STDMETHOD(put_DevicePort)(LONG port) PURE;
    STDMETHOD(get_DevicePort)(LONG* port) PURE;
};

struct IAMExtTransport : public IUnknown {
    STDMETHOD(GetCapability)(LONG capability, LONG* value, double* dblValue) PURE;
    STDMETHOD(put_MediaState)(LONG state) PURE;
    STDMETHOD(get_MediaState)(LONG* state) PURE;
    STDMETHOD(put_LocalControl)(LONG state) PURE;
    STDMETHOD(get_LocalControl)(LONG* state) PURE;
    STDMETHOD(GetStatus)(LONG item, LONG* value) PURE;
    STDMETHOD(GetTransportBasicParameters)(LONG param, LONG* value, LPOLESTR* data) PURE;
    STDMETHOD(SetTransportBasicParameters)(LONG param, LONG value, LPCOLESTR data) PURE;
    STDMETHOD(GetTransportVideoParameters)(LONG param, LONG* value) PURE;
    STDMETHOD(SetTransportVideoParameters)(LONG param, LONG value) PURE;
    STDMETHOD(GetTransportAudioParameters)(LONG param, LONG* value) PURE;
    STDMETHOD(SetTransportAudioParameters)(LONG param, LONG value) PURE;
    STDMETHOD(put_Mode)(LONG mode) PURE;
    STDMETHOD(get_Mode)(LONG* mode) PURE;
    STDMETHOD(put_Rate)(double rate) PURE;
    STDMETHOD(get_Rate)(double* rate) PURE;
    STDMETHOD(GetChase)(LONG* enabled, LONG* offset, HEVENT* event) PURE;
    STDMETHOD(SetChase)(LONG enable, LONG offset, HEVENT event) PURE;
    STDMETHOD(GetBump)(LONG* speed, LONG* duration) PURE;
    STDMETHOD(SetBump)(LONG speed, LONG duration) PURE;
    STDMETHOD(get_AntiClogControl)(LONG* enabled) PURE;
    STDMETHOD(put_AntiClogControl)(LONG enable) PURE;
    STDMETHOD(GetEditPropertySet)(LONG editId, LONG* state) PURE;
    // Takes the edit number by pointer, unlike GetEditPropertySet, so that registering a new edit
    // can hand its number back.
    STDMETHOD(SetEditPropertySet)(LONG* editId, LONG state) PURE;
    STDMETHOD(GetEditProperty)(LONG editId, LONG param, LONG* value) PURE;
    STDMETHOD(SetEditProperty)(LONG editId, LONG param, LONG value) PURE;
    STDMETHOD(get_EditStart)(LONG* value) PURE;
    STDMETHOD(put_EditStart)(LONG value) PURE;
};

typedef union _timecode {
    // Both views cover the same eight bytes. On a little-endian machine a rate of 1, fraction 0
    // and frame count 100 read as qw give 0x0000006400000001.
    struct {
        WORD wFrameRate;
        WORD wFrameFract;
        DWORD dwFrames;
    };
    DWORDLONG qw;
} TIMECODE;
typedef struct tagTIMECODE_SAMPLE {
    LONGLONG qwTick;
    TIMECODE timecode;
    DWORD dwUser;
    DWORD dwFlags;
} TIMECODE_SAMPLE, *PTIMECODE_SAMPLE;
#ifdef __cplusplus
// 8 + 8 + 4 + 4 with no pointers, so these checks need no exception for 64-bit builds.
static_assert(sizeof(TIMECODE_SAMPLE) == 24, "TIMECODE_SAMPLE is 24 bytes");
static_assert(__builtin_offsetof(TIMECODE_SAMPLE, timecode) == 8, "timecode at 8");
static_assert(__builtin_offsetof(TIMECODE_SAMPLE, dwFlags) == 20, "dwFlags at 20");
#endif

struct IAMTimecodeReader : public IUnknown {
    STDMETHOD(GetTCRMode)(LONG param, LONG* value) PURE;
    STDMETHOD(SetTCRMode)(LONG param, LONG value) PURE;
    STDMETHOD(put_VITCLine)(LONG line) PURE;
    STDMETHOD(get_VITCLine)(LONG* line) PURE;
    STDMETHOD(GetTimecode)(PTIMECODE_SAMPLE sample) PURE;
};

// ---- Filter mapper -----------------------------------------------------------------------------
typedef struct {
    // Pointers, not copies, lead from REGFILTER2 down to these identifiers, so the tables must
    // stay valid for the whole RegisterFilter call.
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
} REGPINTYPES;
typedef struct {
    LPWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const WCHAR* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
} REGFILTERPINS;
typedef struct {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
} REGPINMEDIUM;
// These bits replace the four BOOLs of REGFILTERPINS: a rendered input that may have many
// instances is 0x2 | 0x4 = 0x6, and the absence of B_OUTPUT is what makes it an input.
#define REG_PINFLAG_B_ZERO 0x1
#define REG_PINFLAG_B_RENDERER 0x2
#define REG_PINFLAG_B_MANY 0x4
#define REG_PINFLAG_B_OUTPUT 0x8
typedef struct {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
} REGFILTERPINS2;
typedef struct {
    // Chooses the union view: 1 for cPins and rgPins, 2 for cPins2 and rgPins2. The two pin
    // records have different layouts, so a wrong version makes the array be read at the wrong
    // stride.
    DWORD dwVersion;
    DWORD dwMerit;
    union {
        struct {
            ULONG cPins;
            const REGFILTERPINS* rgPins;
        };
        struct {
            ULONG cPins2;
            const REGFILTERPINS2* rgPins2;
        };
    };
} REGFILTER2;
typedef struct {
    CLSID Clsid;
    LPWSTR Name;
} REGFILTER;

struct IEnumRegFilters : public IUnknown {
    STDMETHOD(Next)(ULONG count, REGFILTER** filters, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumRegFilters** clone) PURE;
};

struct IFilterMapper : public IUnknown {
    STDMETHOD(RegisterFilter)(CLSID clsid, LPCWSTR name, DWORD merit) PURE;
    STDMETHOD(RegisterFilterInstance)(CLSID clsid, LPCWSTR name, CLSID* mrid) PURE;
    STDMETHOD(RegisterPin)(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero,
                           BOOL many, CLSID connectsToFilter, LPCWSTR connectsToPin) PURE;
    STDMETHOD(RegisterPinType)(CLSID filter, LPCWSTR pinName, CLSID majorType, CLSID subType) PURE;
    STDMETHOD(UnregisterFilter)(CLSID filter) PURE;
    STDMETHOD(UnregisterFilterInstance)(CLSID mrid) PURE;
    STDMETHOD(UnregisterPin)(CLSID filter, LPCWSTR name) PURE;
    STDMETHOD(EnumMatchingFilters)(IEnumRegFilters** e, DWORD merit, BOOL inputNeeded,
                                   CLSID inMajor, CLSID inSub, BOOL render, BOOL outputNeeded,
                                   CLSID outMajor, CLSID outSub) PURE;
};

struct IFilterMapper2 : public IUnknown {
    // This interface does not derive from IFilterMapper: its RegisterFilter and UnregisterFilter
    // take other arguments in other slots, so get it by QueryInterface and never by a cast.
    STDMETHOD(CreateCategory)(REFCLSID category, DWORD merit, LPCWSTR description) PURE;
    STDMETHOD(UnregisterFilter)(const CLSID* category, LPCOLESTR instance, REFCLSID filter) PURE;
    STDMETHOD(RegisterFilter)(REFCLSID clsid, LPCWSTR name, IMoniker** moniker,
                              const CLSID* category, LPCOLESTR instance,
                              const REGFILTER2* filter) PURE;
    STDMETHOD(EnumMatchingFilters)(IEnumMoniker** e, DWORD flags, BOOL exactMatch, DWORD merit,
                                   BOOL inputNeeded, DWORD inputTypes, const GUID* inputTypeList,
                                   const REGPINMEDIUM* mediumIn, const CLSID* pinCategoryIn,
                                   BOOL render, BOOL outputNeeded, DWORD outputTypes,
                                   const GUID* outputTypeList, const REGPINMEDIUM* mediumOut,
                                   const CLSID* pinCategoryOut) PURE;
};

// Higher values are tried first when the graph looks for a filter to fit in. Automatic connection
// passes over anything at or below MERIT_DO_NOT_USE, and both compressor values, 0x100000 and
// 0x100050, lie under its 0x200000, so compressors are added by explicit choice.
#define MERIT_PREFERRED 0x800000
#define MERIT_NORMAL 0x600000
#define MERIT_UNLIKELY 0x400000
#define MERIT_DO_NOT_USE 0x200000
#define MERIT_SW_COMPRESSOR 0x100000
#define MERIT_HW_COMPRESSOR 0x100050

// ---- Results -----------------------------------------------------------------------------------
#define VFW_E_INVALIDMEDIATYPE ((HRESULT)0x80040200)
// Bit 31 marks failure, so 0x8004xxxx values fail and 0x0004xxxx values succeed:
// VFW_E_DUPLICATE_NAME and VFW_S_DUPLICATE_NAME share 0x22D and differ in that bit. The cast
// matters, because a bare 0x80040201 is unsigned and would never test as negative.
#define VFW_E_INVALIDSUBTYPE ((HRESULT)0x80040201)
#define VFW_E_NEED_OWNER ((HRESULT)0x80040202)
#define VFW_E_ENUM_OUT_OF_SYNC ((HRESULT)0x80040203)
#define VFW_E_ALREADY_CONNECTED ((HRESULT)0x80040204)
#define VFW_E_FILTER_ACTIVE ((HRESULT)0x80040205)
#define VFW_E_NO_TYPES ((HRESULT)0x80040206)
#define VFW_E_NO_ACCEPTABLE_TYPES ((HRESULT)0x80040207)
#define VFW_E_INVALID_DIRECTION ((HRESULT)0x80040208)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209)
#define VFW_E_NO_ALLOCATOR ((HRESULT)0x8004020A)
#define VFW_E_RUNTIME_ERROR ((HRESULT)0x8004020B)
#define VFW_E_BUFFER_NOTSET ((HRESULT)0x8004020C)
#define VFW_E_BUFFER_OVERFLOW ((HRESULT)0x8004020D)
#define VFW_E_BADALIGN ((HRESULT)0x8004020E)
#define VFW_E_ALREADY_COMMITTED ((HRESULT)0x8004020F)
#define VFW_E_BUFFERS_OUTSTANDING ((HRESULT)0x80040210)
#define VFW_E_NOT_COMMITTED ((HRESULT)0x80040211)
#define VFW_E_SIZENOTSET ((HRESULT)0x80040212)
#define VFW_E_NO_CLOCK ((HRESULT)0x80040213)
#define VFW_E_NO_SINK ((HRESULT)0x80040214)
#define VFW_E_NO_INTERFACE ((HRESULT)0x80040215)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216)
#define VFW_E_CANNOT_CONNECT ((HRESULT)0x80040217)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218)
#define VFW_E_CHANGING_FORMAT ((HRESULT)0x80040219)
#define VFW_E_STATE_CHANGED ((HRESULT)0x80040223)
#define VFW_E_NOT_STOPPED ((HRESULT)0x80040224)
#define VFW_E_NOT_PAUSED ((HRESULT)0x80040225)
#define VFW_E_NOT_RUNNING ((HRESULT)0x80040226)
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227)
#define VFW_E_START_TIME_AFTER_END ((HRESULT)0x80040228)
#define VFW_E_INVALID_RECT ((HRESULT)0x80040229)
#define VFW_E_TYPE_NOT_ACCEPTED ((HRESULT)0x8004022A)
#define VFW_E_SAMPLE_REJECTED ((HRESULT)0x8004022B)
#define VFW_E_SAMPLE_REJECTED_EOS ((HRESULT)0x8004022C)
#define VFW_E_DUPLICATE_NAME ((HRESULT)0x8004022D)
#define VFW_S_DUPLICATE_NAME ((HRESULT)0x0004022D)
#define VFW_E_TIMEOUT ((HRESULT)0x8004022E)
#define VFW_E_INVALID_FILE_FORMAT ((HRESULT)0x8004022F)
#define VFW_E_ENUM_OUT_OF_RANGE ((HRESULT)0x80040230)
#define VFW_E_CIRCULAR_GRAPH ((HRESULT)0x80040231)
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237)
#define VFW_S_CANT_CUE ((HRESULT)0x00040268)
#define VFW_E_UNKNOWN_FILE_TYPE ((HRESULT)0x80040240)
#define VFW_S_PARTIAL_RENDER ((HRESULT)0x00040242)
#define VFW_E_FILE_TOO_SHORT ((HRESULT)0x80040243)
#define VFW_E_INVALID_CLSID ((HRESULT)0x80040247)
#define VFW_E_INVALID_MEDIA_TYPE ((HRESULT)0x80040248)
#define VFW_E_SAMPLE_TIME_NOT_SET ((HRESULT)0x80040249)
#define VFW_E_MEDIA_TIME_NOT_SET ((HRESULT)0x80040251)
#define VFW_E_NO_TIME_FORMAT_SET ((HRESULT)0x80040252)
#define VFW_E_NOT_IN_GRAPH ((HRESULT)0x8004025F)
#define VFW_E_NO_TIME_FORMAT ((HRESULT)0x80040261)
#define VFW_E_BUFFER_UNDERFLOW ((HRESULT)0x80040264)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265)
#define VFW_S_NO_STOP_TIME ((HRESULT)0x00040270)
#define VFW_S_NO_MORE_ITEMS ((HRESULT)0x00040103)
#define VFW_E_BAD_KEY ((HRESULT)0x800403F2)

// ---- Events ------------------------------------------------------------------------------------
#define EC_COMPLETE 0x01
// Codes given to IMediaEventSink::Notify are read back through GetEvent, and the meaning of the
// two parameters depends on the code. EC_COMPLETE, EC_USERABORT and EC_ERRORABORT are those that
// end the wait in WaitForCompletion.
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_STREAM_ERROR_STOPPED 0x06
#define EC_STREAM_ERROR_STILLPLAYING 0x07
#define EC_ERROR_STILLPLAYING 0x08
#define EC_QUALITY_CHANGE 0x0B
#define EC_SHUTTING_DOWN 0x0C
#define EC_CLOCK_CHANGED 0x0D
#define EC_PAUSED 0x0E
#define EC_STARVATION 0x17
#define EC_END_OF_SEGMENT 0x1C
#define EC_SEGMENT_STARTED 0x1D
#define EC_LENGTH_CHANGED 0x1E
#define EC_DEVICE_LOST 0x1F
#define EC_ERRORABORTEX 0x45

// ---- Identifiers -------------------------------------------------------------------------------
EXTERN_C DV_PLATFORM_API const IID IID_IReferenceClock;
// Interface identifiers are compared by value in QueryInterface. These lines declare without
// defining, so a new interface needs a matching definition in one source file as well as its line
// here.
EXTERN_C DV_PLATFORM_API const IID IID_IMediaFilter;
EXTERN_C DV_PLATFORM_API const IID IID_IBaseFilter;
EXTERN_C DV_PLATFORM_API const IID IID_IPin;
EXTERN_C DV_PLATFORM_API const IID IID_IEnumPins;
EXTERN_C DV_PLATFORM_API const IID IID_IEnumMediaTypes;
EXTERN_C DV_PLATFORM_API const IID IID_IEnumFilters;
EXTERN_C DV_PLATFORM_API const IID IID_IFilterGraph;
EXTERN_C DV_PLATFORM_API const IID IID_IGraphBuilder;
EXTERN_C DV_PLATFORM_API const IID IID_IMediaSample;
EXTERN_C DV_PLATFORM_API const IID IID_IMemAllocator;
EXTERN_C DV_PLATFORM_API const IID IID_IMemInputPin;
EXTERN_C DV_PLATFORM_API const IID IID_IQualityControl;
EXTERN_C DV_PLATFORM_API const IID IID_IAMovieSetup;
EXTERN_C DV_PLATFORM_API const IID IID_IAMFilterMiscFlags;
EXTERN_C DV_PLATFORM_API const IID IID_IFileSinkFilter;
EXTERN_C DV_PLATFORM_API const IID IID_IMediaControl;
EXTERN_C DV_PLATFORM_API const IID IID_IMediaEvent;
EXTERN_C DV_PLATFORM_API const IID IID_IMediaEventEx;
EXTERN_C DV_PLATFORM_API const IID IID_IMediaEventSink;
EXTERN_C DV_PLATFORM_API const IID IID_IMediaPosition;
EXTERN_C DV_PLATFORM_API const IID IID_IMediaSeeking;
EXTERN_C DV_PLATFORM_API const IID IID_IPropertyBag;
EXTERN_C DV_PLATFORM_API const IID IID_IPersistStream;
EXTERN_C DV_PLATFORM_API const IID IID_IMoniker;
EXTERN_C DV_PLATFORM_API const IID IID_IEnumMoniker;
EXTERN_C DV_PLATFORM_API const IID IID_ICreateDevEnum;
EXTERN_C DV_PLATFORM_API const IID IID_IEnumRegFilters;
EXTERN_C DV_PLATFORM_API const IID IID_IFilterMapper;
EXTERN_C DV_PLATFORM_API const IID IID_IFilterMapper2;
EXTERN_C DV_PLATFORM_API const IID IID_IPersistPropertyBag;
EXTERN_C DV_PLATFORM_API const IID IID_ICaptureGraphBuilder;
EXTERN_C DV_PLATFORM_API const IID IID_IAMExtDevice;
EXTERN_C DV_PLATFORM_API const IID IID_IAMExtTransport;
EXTERN_C DV_PLATFORM_API const IID IID_IAMTimecodeReader;

// Class identifiers for creating objects, apart from the two whose names end in Category, which go
// to CreateClassEnumerator or the filter mapper to pick a list.
EXTERN_C DV_PLATFORM_API const CLSID CLSID_FilterGraph;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_MemoryAllocator;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_FilterMapper;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_FilterMapper2;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_SystemDeviceEnum;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_CaptureGraphBuilder;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_DVVideoEnc;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_AviDest;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_FileWriter;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_Colour;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_LegacyAmFilterCategory;
EXTERN_C DV_PLATFORM_API const CLSID CLSID_VideoInputDeviceCategory;

EXTERN_C DV_PLATFORM_API const GUID MEDIATYPE_Video;
EXTERN_C DV_PLATFORM_API const GUID MEDIATYPE_Audio;
EXTERN_C DV_PLATFORM_API const GUID MEDIATYPE_Stream;
EXTERN_C DV_PLATFORM_API const GUID MEDIATYPE_Interleaved;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_NULL;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_RGB8;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_RGB565;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_RGB555;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_RGB24;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_RGB32;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_PCM;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_dvsd;
EXTERN_C DV_PLATFORM_API const GUID MEDIASUBTYPE_Avi;
EXTERN_C DV_PLATFORM_API const GUID FORMAT_None;
EXTERN_C DV_PLATFORM_API const GUID FORMAT_VideoInfo;
EXTERN_C DV_PLATFORM_API const GUID FORMAT_WaveFormatEx;
EXTERN_C DV_PLATFORM_API const GUID FORMAT_DvInfo;
// Units for IMediaSeeking positions. At 25 frames a second, position 100 in TIME_FORMAT_FRAME
// equals 40,000,000 in TIME_FORMAT_MEDIA_TIME.
EXTERN_C DV_PLATFORM_API const GUID TIME_FORMAT_NONE;
EXTERN_C DV_PLATFORM_API const GUID TIME_FORMAT_FRAME;
EXTERN_C DV_PLATFORM_API const GUID TIME_FORMAT_BYTE;
EXTERN_C DV_PLATFORM_API const GUID TIME_FORMAT_SAMPLE;
EXTERN_C DV_PLATFORM_API const GUID TIME_FORMAT_FIELD;
EXTERN_C DV_PLATFORM_API const GUID TIME_FORMAT_MEDIA_TIME;
