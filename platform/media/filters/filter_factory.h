// The class object's CreateInstance shared by the platform's media filters.
#pragma once

#include <new>

#include <streams.h>

namespace dvmedia {

// No aggregation; the new filter lives as long as the interface handed out holds it. A
// constructor that fails through its HRESULT leaves nothing behind.
template <class Filter>
HRESULT CreateFilter(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    auto* filter = new (std::nothrow) Filter(nullptr, &hr);
    if (filter == nullptr) return E_OUTOFMEMORY;
    filter->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) hr = filter->NonDelegatingQueryInterface(riid, ppv);
    filter->NonDelegatingRelease();
    return hr;
}

}  // namespace dvmedia
