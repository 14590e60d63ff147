#include "baseclasses/dll_setup.h"

#include "baseclasses/factory_template.h"
#include "baseclasses/filter_setup.h"

#include <objbase.h>
#ifndef _WIN32
#include <dv_module.h>
#endif

#include <string>

namespace {

// The registry form of a GUID is plain ASCII, so narrowing each code unit is exact.
std::string ClassKeyPath(REFCLSID clsid) {
    OLECHAR text[40];
    int length = StringFromGUID2(clsid, text, 40);
    std::string path = "CLSID\\";
    for (int i = 0; i + 1 < length; ++i) path += static_cast<char>(text[i]);
    return path;
}

std::string Narrow(LPCWSTR text) {
    std::string out;
    if (!text) return out;
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return out;
    out.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

HRESULT SetString(HKEY key, LPCSTR name, const std::string& value) {
    LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1));
    return HRESULT_FROM_WIN32(rc);
}

// Deletes `subKey` of `parent` with everything below it. Built on calls every Windows version
// has (RegDeleteTreeA came only with Vista): a key is deleted once its subkeys are gone.
LONG DeleteKeyTree(HKEY parent, LPCSTR subKey) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(parent, subKey, 0, KEY_READ | KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS) return rc;
    for (;;) {
        char child[256];  // a key name holds at most 255 characters
        DWORD length = sizeof child;
        // Always the first subkey: each one found is gone before the next look.
        rc = RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) break;
        rc = DeleteKeyTree(key, child);
        if (rc != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    if (rc != ERROR_NO_MORE_ITEMS) return rc;
    return RegDeleteKeyA(parent, subKey);
}

HMODULE OwnModule() {
#ifdef _WIN32
    return g_hInst;
#else
    // Loaded by the dynamic linker rather than LoadLibraryA, DllMain never ran.
    return g_hInst ? g_hInst : DvCurrentModule();
#endif
}

// Balances a successful CoInitialize; registration may run on a thread without COM.
struct ComScope {
    HRESULT hr = CoInitialize(nullptr);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

}  // namespace

STDAPI AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCSTR szFileName,
                                 LPCSTR szThreadingModel, LPCSTR szServerType) {
    HKEY classKey = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, ClassKeyPath(clsServer).c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &classKey, nullptr);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    HRESULT hr = SetString(classKey, nullptr, Narrow(szDescription));
    HKEY serverKey = nullptr;
    if (SUCCEEDED(hr)) {
        rc = RegCreateKeyExA(classKey, szServerType, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &serverKey, nullptr);
        hr = HRESULT_FROM_WIN32(rc);
    }
    if (SUCCEEDED(hr)) hr = SetString(serverKey, nullptr, szFileName);
    if (SUCCEEDED(hr)) hr = SetString(serverKey, "ThreadingModel", szThreadingModel);
    if (serverKey) RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return hr;
}

STDAPI AMovieSetupUnregisterServer(CLSID clsServer) {
    LONG rc = DeleteKeyTree(HKEY_CLASSES_ROOT, ClassKeyPath(clsServer).c_str());
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
    return HRESULT_FROM_WIN32(rc);
}

STDAPI AMovieDllRegisterServer2(BOOL bRegister) {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(OwnModule(), path, MAX_PATH);
    if (bRegister && (length == 0 || length >= MAX_PATH)) return E_FAIL;

    HRESULT result = S_OK;
    if (bRegister) {
        for (int i = 0; i < g_cTemplates && SUCCEEDED(result); ++i) {
            result = AMovieSetupRegisterServer(*g_Templates[i].m_ClsID, g_Templates[i].m_Name, path,
                                               "Both", "InprocServer32");
        }
        if (FAILED(result)) return result;
    }

    {
        ComScope com;
        for (int i = 0; i < g_cTemplates && SUCCEEDED(result); ++i) {
            if (!g_Templates[i].m_pAMovieSetup_Filter) continue;
            result = AMovieSetupRegisterWithMapper(g_Templates[i].m_pAMovieSetup_Filter, bRegister);
        }
    }

    if (!bRegister) {
        for (int i = 0; i < g_cTemplates; ++i) {
            HRESULT hr = AMovieSetupUnregisterServer(*g_Templates[i].m_ClsID);
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    return result;
}
