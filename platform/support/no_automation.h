// The graph's interfaces that derive from IDispatch (IMediaControl, IMediaEventEx,
// IMediaPosition) serve C++ callers only: there is no type library, so automation reports no
// type information and answers E_NOTIMPL.
#pragma once

#include <dshow.h>

namespace dvsupport {

template <class Interface>
class NoAutomation : public Interface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return E_NOTIMPL;
    }
};

}  // namespace dvsupport
