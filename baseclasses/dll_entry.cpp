// The in-process server entry points over g_Templates: the class objects, the unload test and
// the load-time entry that records the module handle.
#include "baseclasses/class_factory.h"
#include "baseclasses/module_export.h"

#include <new>

HINSTANCE g_hInst = nullptr;

STDAPI DV_MODULE_EXPORT DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
    if (!pv) return E_POINTER;
    *pv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate* entry = &g_Templates[i];
        if (!entry->IsClassID(rClsID)) continue;
        CClassFactory* factory = new (std::nothrow) CClassFactory(entry);
        if (!factory) return E_OUTOFMEMORY;
        factory->AddRef();
        *pv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DV_MODULE_EXPORT DllCanUnloadNow() {
    return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

// The module's entry routine, run once per attach and once per detach, from DllMain only. It
// has C++ linkage on purpose: the mingw-w64 runtime calls a C function of this name itself,
// before the static constructors, and DllMain would run it a second time.
static BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID) {
    switch (ulReason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(hInstance);
        g_hInst = hInstance;
        for (int i = 0; i < g_cTemplates; ++i) {
            if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
        }
        break;
    case DLL_PROCESS_DETACH:
        for (int i = 0; i < g_cTemplates; ++i) {
            if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
        }
        break;
    default:
        break;
    }
    return TRUE;
}

// The loader's entry: the Windows loader calls it, and so does LoadLibraryA on Linux.
EXTERN_C DV_MODULE_EXPORT BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv) {
    return DllEntryPoint(hInstance, dwReason, pv);
}
