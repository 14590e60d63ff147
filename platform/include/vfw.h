// The AVIFile library for the Linux build: opening AVI files for reading and reading their file
// and stream headers. Only reading is served; the header fields are those the file stores.
#pragma once

#include "windows.h"

// ---- File and stream handles --------------------------------------------------------------
// The library's objects are reference-counted COM objects; callers reach them through the
// library's functions only, so no method beyond IUnknown is declared.
struct IAVIFile : public IUnknown {};
struct IAVIStream : public IUnknown {};
typedef IAVIFile* PAVIFILE;
typedef IAVIStream* PAVISTREAM;

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')
#define streamtypeMIDI mmioFOURCC('m', 'i', 'd', 's')
#define streamtypeTEXT mmioFOURCC('t', 'x', 't', 's')

// AVIFileOpen modes (the OpenFile flags).
#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_CREATE 0x00001000

// ---- Header records -----------------------------------------------------------------------
typedef struct _AVIFILEINFOA {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength;  // frames of the whole file (an OpenDML file's extended count)
    DWORD dwEditCount;
    char szFileType[64];
} AVIFILEINFOA, *LPAVIFILEINFOA;

#define AVIFILEINFO_HASINDEX 0x00000010
#define AVIFILEINFO_MUSTUSEINDEX 0x00000020
#define AVIFILEINFO_ISINTERLEAVED 0x00000100
#define AVIFILEINFO_TRUSTCKTYPE 0x00000800
#define AVIFILEINFO_WASCAPTUREFILE 0x00010000
#define AVIFILEINFO_COPYRIGHTED 0x00020000
#define AVIFILECAPS_CANREAD 0x00000001
#define AVIFILECAPS_CANWRITE 0x00000002
#define AVIFILECAPS_ALLKEYFRAMES 0x00000010
#define AVIFILECAPS_NOCOMPRESSION 0x00000020

typedef struct _AVISTREAMINFOA {
    DWORD fccType;
    DWORD fccHandler;  // as stored in the stream header, case kept
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
} AVISTREAMINFOA, *LPAVISTREAMINFOA;

#define AVISTREAMINFO_DISABLED 0x00000001
#define AVISTREAMINFO_FORMATCHANGES 0x00010000

#ifdef __cplusplus
static_assert(sizeof(AVIFILEINFOA) == 108, "AVIFILEINFOA is 108 bytes");
static_assert(__builtin_offsetof(AVIFILEINFOA, dwLength) == 36, "dwLength at 36");
static_assert(__builtin_offsetof(AVIFILEINFOA, szFileType) == 44, "szFileType at 44");
static_assert(sizeof(AVISTREAMINFOA) == 140, "AVISTREAMINFOA is 140 bytes");
static_assert(__builtin_offsetof(AVISTREAMINFOA, fccHandler) == 4, "fccHandler at 4");
static_assert(__builtin_offsetof(AVISTREAMINFOA, wPriority) == 16, "wPriority at 16");
static_assert(__builtin_offsetof(AVISTREAMINFOA, dwScale) == 20, "dwScale at 20");
static_assert(__builtin_offsetof(AVISTREAMINFOA, dwRate) == 24, "dwRate at 24");
static_assert(__builtin_offsetof(AVISTREAMINFOA, dwLength) == 32, "dwLength at 32");
static_assert(__builtin_offsetof(AVISTREAMINFOA, dwSampleSize) == 48, "dwSampleSize at 48");
static_assert(__builtin_offsetof(AVISTREAMINFOA, rcFrame) == 52, "rcFrame at 52");
static_assert(__builtin_offsetof(AVISTREAMINFOA, szName) == 76, "szName at 76");
#endif

// ---- Results -------------------------------------------------------------------------------
#define AVIERR_OK ((HRESULT)0)
#define MAKE_AVIERR(error) MAKE_HRESULT(1, FACILITY_ITF, 0x4000 + (error))
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_INTERNAL MAKE_AVIERR(104)
#define AVIERR_BADFLAGS MAKE_AVIERR(105)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_BADSIZE MAKE_AVIERR(107)
#define AVIERR_BADHANDLE MAKE_AVIERR(108)
#define AVIERR_FILEREAD MAKE_AVIERR(109)
#define AVIERR_FILEWRITE MAKE_AVIERR(110)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_READONLY MAKE_AVIERR(114)
#define AVIERR_NODATA MAKE_AVIERR(115)
#define AVIERR_BUFFERTOOSMALL MAKE_AVIERR(116)
#define AVIERR_ERROR MAKE_AVIERR(199)

// ---- The library ------------------------------------------------------------------------------
// AVIFileInit and AVIFileExit are counted: the library serves opens while more inits than
// exits have been made in the process.
EXTERN_C DV_PLATFORM_API void STDAPICALLTYPE AVIFileInit(void);
EXTERN_C DV_PLATFORM_API void STDAPICALLTYPE AVIFileExit(void);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode,
                                                             LPCLSID handler);
EXTERN_C DV_PLATFORM_API ULONG STDAPICALLTYPE AVIFileRelease(PAVIFILE file);
// `size` is the caller's record size; at most that many bytes are written.
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE AVIFileInfoA(PAVIFILE file, LPAVIFILEINFOA info,
                                                             LONG size);
// The stream of type `type` (0: any type) numbered `occurrence` among the streams of that type.
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream,
                                                                 DWORD type, LONG occurrence);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE AVIStreamOpenFromFileA(PAVISTREAM* stream,
                                                                       LPCSTR path, DWORD type,
                                                                       LONG occurrence, UINT mode,
                                                                       CLSID* handler);
EXTERN_C DV_PLATFORM_API ULONG STDAPICALLTYPE AVIStreamRelease(PAVISTREAM stream);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE AVIStreamInfoA(PAVISTREAM stream,
                                                               LPAVISTREAMINFOA info, LONG size);
