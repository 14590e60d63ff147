// COM names for the Linux build: IUnknown, class objects, apartments, strings and streams.
#pragma once

#include "windows.h"

#define interface struct
#define STDMETHOD(m) virtual HRESULT STDMETHODCALLTYPE m
#define STDMETHOD_(t, m) virtual t STDMETHODCALLTYPE m
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(t) t STDMETHODCALLTYPE
#define STDAPI EXTERN_C HRESULT STDAPICALLTYPE
#define STDAPI_(t) EXTERN_C t STDAPICALLTYPE
#define PURE = 0
#define THIS_
#define THIS void
#define DECLSPEC_UUID(x)
#define OLESTR(s) u##s

typedef WCHAR* BSTR;
typedef DWORD LCID;
typedef LONG DISPID;
typedef WORD VARTYPE;
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum tagCLSCTX {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
};
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
typedef enum tagCOINIT {
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_MULTITHREADED = 0x0,
} COINIT;

EXTERN_C DV_PLATFORM_API const IID IID_IUnknown;
EXTERN_C DV_PLATFORM_API const IID IID_IClassFactory;
EXTERN_C DV_PLATFORM_API const IID IID_IPersist;
EXTERN_C DV_PLATFORM_API const IID IID_IDispatch;
EXTERN_C DV_PLATFORM_API const IID IID_ISequentialStream;
EXTERN_C DV_PLATFORM_API const IID IID_IStream;

struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) PURE;
    STDMETHOD(LockServer)(BOOL lock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;

struct IPersist : public IUnknown {
    STDMETHOD(GetClassID)(CLSID* clsid) PURE;
};

// Automation is not supported; IDispatch exists so that the interfaces derived from it keep
// their method order. Its methods answer E_NOTIMPL.
struct ITypeInfo;
typedef struct tagDISPPARAMS DISPPARAMS;
typedef struct tagEXCEPINFO EXCEPINFO;
typedef struct tagVARIANT VARIANT;
struct IDispatch : public IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) PURE;
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excep, UINT* argErr) PURE;
};

// ---- Streams --------------------------------------------------------------------------------
typedef enum tagSTREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 } STREAM_SEEK;
typedef struct tagSTATSTG STATSTG;
struct ISequentialStream : public IUnknown {
    STDMETHOD(Read)(void* data, ULONG size, ULONG* read) PURE;
    STDMETHOD(Write)(const void* data, ULONG size, ULONG* written) PURE;
};
struct IStream : public ISequentialStream {
    STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) PURE;
    STDMETHOD(SetSize)(ULARGE_INTEGER size) PURE;
    STDMETHOD(CopyTo)(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                      ULARGE_INTEGER* written) PURE;
    STDMETHOD(Commit)(DWORD flags) PURE;
    STDMETHOD(Revert)() PURE;
    STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) PURE;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) PURE;
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) PURE;
    STDMETHOD(Clone)(IStream** clone) PURE;
};

// ---- The COM runtime ------------------------------------------------------------------------
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE CoInitialize(LPVOID reserved);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID reserved, DWORD flags);
EXTERN_C DV_PLATFORM_API void STDAPICALLTYPE CoUninitialize(void);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer,
                                                                 DWORD context, REFIID riid, LPVOID* ppv);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID clsid, DWORD context,
                                                                 LPVOID reserved, REFIID riid, LPVOID* ppv);
EXTERN_C DV_PLATFORM_API void STDAPICALLTYPE CoFreeUnusedLibraries(void);
EXTERN_C DV_PLATFORM_API LPVOID STDAPICALLTYPE CoTaskMemAlloc(SIZE_T bytes);
EXTERN_C DV_PLATFORM_API LPVOID STDAPICALLTYPE CoTaskMemRealloc(LPVOID block, SIZE_T bytes);
EXTERN_C DV_PLATFORM_API void STDAPICALLTYPE CoTaskMemFree(LPVOID block);
// Registry form: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", 39 code units with the terminator.
EXTERN_C DV_PLATFORM_API int STDAPICALLTYPE StringFromGUID2(REFGUID guid, LPOLESTR text, int max);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
EXTERN_C DV_PLATFORM_API HRESULT STDAPICALLTYPE CoCreateGuid(GUID* guid);

EXTERN_C DV_PLATFORM_API BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* text);
EXTERN_C DV_PLATFORM_API BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* text, UINT length);
EXTERN_C DV_PLATFORM_API void STDAPICALLTYPE SysFreeString(BSTR text);
EXTERN_C DV_PLATFORM_API UINT STDAPICALLTYPE SysStringLen(BSTR text);

// In-process server exports, as a COM server module defines them.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);
