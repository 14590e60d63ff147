// CBaseObject: every object of the base classes counts itself here, so that the module can
// tell the COM runtime whether it may be unloaded (DllCanUnloadNow). The count is per module:
// each module links its own copy of the base classes.
#pragma once

#include <windows.h>

#include <atomic>

class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive() { return m_cObjects.load(); }

private:
    static std::atomic<LONG> m_cObjects;
};
