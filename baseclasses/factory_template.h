// The class table a COM server module defines: one CFactoryTemplate per class it serves, in
// g_Templates with g_cTemplates entries. DllGetClassObject, DllCanUnloadNow and the
// registration helpers work over it; modules that only use the filter classes never refer to
// it.
#pragma once

#include "baseclasses/setup_records.h"
#include "baseclasses/unknown.h"

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
// Called with TRUE when the module loads and FALSE when it unloads.
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate {
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return rclsid == *m_ClsID; }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The module's handle, recorded by the entry routine (DllMain) when the module loads.
extern HINSTANCE g_hInst;
