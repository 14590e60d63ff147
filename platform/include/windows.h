// The Windows names the suite's modules and base classes use, declared for the Linux build.
// Only this subset exists; each name keeps its Windows signature and documented meaning.
// The Windows build compiles against the real SDK headers instead of this folder.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdarg.h>

#ifdef __cplusplus
#define EXTERN_C extern "C"
#else
#define EXTERN_C extern
#endif

#define DV_PLATFORM_API __attribute__((visibility("default")))
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define WINAPIV
#define __stdcall
#define __cdecl
#define FAR
#define NEAR
#define CONST const
#define VOID void

typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef unsigned char BOOLEAN;
typedef char CHAR;
typedef short SHORT;
typedef unsigned short USHORT;
typedef float FLOAT;
// UTF-16 code units, as on Windows; Linux's own wchar_t is 32 bits, so it is not used.
typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
// 64-bit integers are 8-aligned inside records, as the Windows compilers lay them out
// (the i386 System V ABI alone would give 4).
typedef int64_t __attribute__((aligned(8))) LONGLONG;
typedef uint64_t __attribute__((aligned(8))) ULONGLONG;
typedef LONGLONG LONG64;
typedef intptr_t INT_PTR, LONG_PTR;
typedef uintptr_t UINT_PTR, ULONG_PTR, DWORD_PTR;
typedef size_t SIZE_T;
typedef LONG HRESULT;
typedef LONG_PTR LRESULT;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef LPCSTR LPCTSTR;
typedef LPSTR LPTSTR;
typedef CHAR TCHAR;

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HWND__* HWND;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef struct HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef LONG LSTATUS;
typedef void* FARPROC;

#define TRUE 1
#define FALSE 0
#define INFINITE 0xFFFFFFFFu
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define TEXT(s) s

typedef union _LARGE_INTEGER {
    struct { DWORD LowPart; LONG HighPart; } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;
typedef union _ULARGE_INTEGER {
    struct { DWORD LowPart; DWORD HighPart; } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER;

typedef struct tagRECT { LONG left, top, right, bottom; } RECT, *LPRECT;
typedef struct tagPOINT { LONG x, y; } POINT;
typedef struct tagSIZE { LONG cx, cy; } SIZE;

// ---- HRESULT --------------------------------------------------------------------------
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define MAKE_HRESULT(sev, fac, code) \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define FACILITY_WIN32 7
#define FACILITY_ITF 4
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x)&0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000))
#define HRESULT_CODE(hr) ((hr)&0xFFFF)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_HANDLE ((HRESULT)0x80070006)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define REGDB_E_READREGDB ((HRESULT)0x80040150)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000D)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001D)
#define SELFREG_E_CLASS ((HRESULT)0x80040201)

// ---- Win32 error codes (GetLastError) ---------------------------------------------------
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_WRITE_FAULT 29L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_FILE_EXISTS 80L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_BADKEY 1010L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_KEY_DELETED 1018L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_TIMEOUT 1460L

// ---- GUIDs ------------------------------------------------------------------------------
typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
#ifdef __cplusplus
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return __builtin_memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
#endif
EXTERN_C DV_PLATFORM_API const GUID GUID_NULL;
#define CLSID_NULL GUID_NULL
#define IID_NULL GUID_NULL

// ---- Kernel: synchronisation, time, threads -----------------------------------------------
// Opaque on Linux; large enough for a recursive pthread mutex on i386 and x86-64.
typedef struct _RTL_CRITICAL_SECTION {
    alignas(8) unsigned char opaque[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define THREAD_PRIORITY_NORMAL 0
#define CREATE_SUSPENDED 0x4
#define STILL_ACTIVE 259
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

EXTERN_C DV_PLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C DV_PLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C DV_PLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C DV_PLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C DV_PLATFORM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C DV_PLATFORM_API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset,
                                                    BOOL initialState, LPCSTR name);
EXTERN_C DV_PLATFORM_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset,
                                                    BOOL initialState, LPCWSTR name);
#define CreateEvent CreateEventA
EXTERN_C DV_PLATFORM_API BOOL WINAPI SetEvent(HANDLE event);
EXTERN_C DV_PLATFORM_API BOOL WINAPI ResetEvent(HANDLE event);
EXTERN_C DV_PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
EXTERN_C DV_PLATFORM_API DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                                             BOOL waitAll, DWORD milliseconds);
EXTERN_C DV_PLATFORM_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize,
                                                    LPTHREAD_START_ROUTINE start, LPVOID param,
                                                    DWORD flags, LPDWORD threadId);
EXTERN_C DV_PLATFORM_API BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
EXTERN_C DV_PLATFORM_API DWORD WINAPI ResumeThread(HANDLE thread);
EXTERN_C DV_PLATFORM_API BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
EXTERN_C DV_PLATFORM_API DWORD WINAPI GetCurrentThreadId(void);
EXTERN_C DV_PLATFORM_API BOOL WINAPI CloseHandle(HANDLE handle);
EXTERN_C DV_PLATFORM_API void WINAPI Sleep(DWORD milliseconds);
EXTERN_C DV_PLATFORM_API DWORD WINAPI GetTickCount(void);
EXTERN_C DV_PLATFORM_API LONG WINAPI InterlockedIncrement(LONG volatile* value);
EXTERN_C DV_PLATFORM_API LONG WINAPI InterlockedDecrement(LONG volatile* value);
EXTERN_C DV_PLATFORM_API LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value);
EXTERN_C DV_PLATFORM_API DWORD WINAPI GetLastError(void);
EXTERN_C DV_PLATFORM_API void WINAPI SetLastError(DWORD error);

// ---- Kernel: memory ------------------------------------------------------------------------
#define HEAP_ZERO_MEMORY 0x00000008
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
EXTERN_C DV_PLATFORM_API HANDLE WINAPI GetProcessHeap(void);
EXTERN_C DV_PLATFORM_API LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
EXTERN_C DV_PLATFORM_API BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block);
EXTERN_C DV_PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
EXTERN_C DV_PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL block);
EXTERN_C DV_PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL block);
EXTERN_C DV_PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL block);
EXTERN_C DV_PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL block);
#define ZeroMemory(p, n) __builtin_memset((p), 0, (n))
#define CopyMemory(d, s, n) __builtin_memcpy((d), (s), (n))
#define FillMemory(p, n, v) __builtin_memset((p), (v), (n))

// ---- Kernel: files ------------------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define FILE_SHARE_DELETE 0x4
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;
EXTERN_C DV_PLATFORM_API HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share,
                                                   LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                                   DWORD flags, HANDLE templateFile);
EXTERN_C DV_PLATFORM_API BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes,
                                              LPDWORD read, LPOVERLAPPED overlapped);
EXTERN_C DV_PLATFORM_API BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes,
                                               LPDWORD written, LPOVERLAPPED overlapped);
EXTERN_C DV_PLATFORM_API DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh,
                                                     DWORD method);
EXTERN_C DV_PLATFORM_API BOOL WINAPI FlushFileBuffers(HANDLE file);
EXTERN_C DV_PLATFORM_API BOOL WINAPI DeleteFileA(LPCSTR path);
#define MOVEFILE_REPLACE_EXISTING 0x1
EXTERN_C DV_PLATFORM_API BOOL WINAPI MoveFileA(LPCSTR existing, LPCSTR target);
EXTERN_C DV_PLATFORM_API BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
#define DeleteFile DeleteFileA
#define MoveFile MoveFileA
#define MoveFileEx MoveFileExA
#define CreateFile CreateFileA

// ---- Kernel: strings and debug output -------------------------------------------------------
// The Linux ANSI code page is UTF-8, so every path a user can type converts to UTF-16 and back
// without loss.
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
EXTERN_C DV_PLATFORM_API int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src,
                                                        int srcLength, LPWSTR dst, int dstLength);
EXTERN_C DV_PLATFORM_API int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src,
                                                        int srcLength, LPSTR dst, int dstLength,
                                                        LPCSTR defaultChar, LPBOOL usedDefault);
EXTERN_C DV_PLATFORM_API int WINAPI lstrlenW(LPCWSTR s);
EXTERN_C DV_PLATFORM_API int WINAPI lstrlenA(LPCSTR s);
EXTERN_C DV_PLATFORM_API LPWSTR WINAPI lstrcpynW(LPWSTR dst, LPCWSTR src, int max);
EXTERN_C DV_PLATFORM_API int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b);
// wsprintfA writes at most 1024 bytes, terminator included, as on Windows.
EXTERN_C DV_PLATFORM_API int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...)
    __attribute__((format(printf, 2, 3)));
EXTERN_C DV_PLATFORM_API int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);
EXTERN_C DV_PLATFORM_API void WINAPI OutputDebugStringA(LPCSTR text);
#define OutputDebugString OutputDebugStringA
#define wsprintf wsprintfA

// ---- Kernel: modules and resources ----------------------------------------------------------
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define LANG_ENGLISH 0x09
#define SUBLANG_ENGLISH_US 0x01
EXTERN_C DV_PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR path);
EXTERN_C DV_PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module);
EXTERN_C DV_PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
EXTERN_C DV_PLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);
EXTERN_C DV_PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR name);
EXTERN_C DV_PLATFORM_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);
EXTERN_C DV_PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
EXTERN_C DV_PLATFORM_API HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name,
                                                      WORD language);
EXTERN_C DV_PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
EXTERN_C DV_PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL resource);
EXTERN_C DV_PLATFORM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
#define LoadLibrary LoadLibraryA
#define GetModuleFileName GetModuleFileNameA
#define FindResource FindResourceA

// ---- Registry ----------------------------------------------------------------------------------
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_OPTION_NON_VOLATILE 0
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2
typedef DWORD REGSAM;
EXTERN_C DV_PLATFORM_API LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved,
                                                     LPSTR cls, DWORD options, REGSAM sam,
                                                     LPSECURITY_ATTRIBUTES sa, PHKEY result,
                                                     LPDWORD disposition);
EXTERN_C DV_PLATFORM_API LONG WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
EXTERN_C DV_PLATFORM_API LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options,
                                                   REGSAM sam, PHKEY result);
EXTERN_C DV_PLATFORM_API LONG WINAPI RegCloseKey(HKEY key);
EXTERN_C DV_PLATFORM_API LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved,
                                                    DWORD type, const BYTE* data, DWORD size);
EXTERN_C DV_PLATFORM_API LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved,
                                                      LPDWORD type, LPBYTE data, LPDWORD size);
EXTERN_C DV_PLATFORM_API LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name,
                                                   LPDWORD nameSize, LPDWORD reserved, LPSTR cls,
                                                   LPDWORD clsSize, void* lastWrite);
EXTERN_C DV_PLATFORM_API LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
EXTERN_C DV_PLATFORM_API LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name);
// Deletes a key with all its subkeys and values (shlwapi's SHDeleteKeyA on Windows).
EXTERN_C DV_PLATFORM_API LONG WINAPI RegDeleteTreeA(HKEY key, LPCSTR subKey);

// ---- User: windows and messages ----------------------------------------------------------------
#define MB_OK 0x0
#define MB_ICONWARNING 0x30
#define MB_ICONEXCLAMATION 0x30
#define MB_ICONERROR 0x10
#define IDOK 1
#define WM_USER 0x0400
#define WM_QUIT 0x0012
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define GWLP_USERDATA (-21)
#define WS_OVERLAPPEDWINDOW 0x00CF0000
#define WS_CHILD 0x40000000
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
typedef WORD ATOM;
typedef struct HMENU__* HMENU;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;
typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;
// Windows belong to the thread that created them; a message posted to a window waits in that
// thread's queue until the thread retrieves it. A thread's windows are destroyed when it ends.
EXTERN_C DV_PLATFORM_API ATOM WINAPI RegisterClassA(const WNDCLASSA* wc);
EXTERN_C DV_PLATFORM_API BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
EXTERN_C DV_PLATFORM_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className,
                                                     LPCSTR windowName, DWORD style, int x, int y,
                                                     int width, int height, HWND parent, HMENU menu,
                                                     HINSTANCE instance, LPVOID param);
EXTERN_C DV_PLATFORM_API BOOL WINAPI DestroyWindow(HWND window);
EXTERN_C DV_PLATFORM_API BOOL WINAPI IsWindow(HWND window);
EXTERN_C DV_PLATFORM_API HWND WINAPI GetParent(HWND window);
EXTERN_C DV_PLATFORM_API DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId);
EXTERN_C DV_PLATFORM_API LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
EXTERN_C DV_PLATFORM_API LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
EXTERN_C DV_PLATFORM_API LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam);
EXTERN_C DV_PLATFORM_API HWND WINAPI GetActiveWindow(void);
EXTERN_C DV_PLATFORM_API HWND WINAPI SetActiveWindow(HWND window);
// Every descendant of `parent` (children, their children, ...); with a null parent, every
// top-level window, as EnumWindows.
EXTERN_C DV_PLATFORM_API BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
EXTERN_C DV_PLATFORM_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam);
EXTERN_C DV_PLATFORM_API BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message,
                                                        WPARAM wParam, LPARAM lParam);
EXTERN_C DV_PLATFORM_API void WINAPI PostQuitMessage(int exitCode);
EXTERN_C DV_PLATFORM_API BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin,
                                                 UINT filterMax);
EXTERN_C DV_PLATFORM_API BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin,
                                                  UINT filterMax, UINT removeFlags);
EXTERN_C DV_PLATFORM_API LRESULT WINAPI DispatchMessageA(const MSG* msg);
EXTERN_C DV_PLATFORM_API int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBox MessageBoxA
#define PostMessage PostMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define RegisterClass RegisterClassA
#define CreateWindowEx CreateWindowExA
#define DefWindowProc DefWindowProcA

// ---- GDI / multimedia records used by media formats --------------------------------------------
#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
} WAVEFORMATEX, *PWAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
#define WAVE_FORMAT_PCM 1

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
typedef struct tagRGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; } RGBQUAD;
#define BI_RGB 0
#define BI_BITFIELDS 3
#define MAKEFOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#define mmioFOURCC MAKEFOURCC

#ifdef __cplusplus
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(alignof(LONGLONG) == 8, "64-bit fields are 8-aligned in records");
#endif

#include "objbase.h"
