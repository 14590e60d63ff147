// The filter mapper (CLSID_FilterMapper2, and CLSID_FilterMapper for the older interface):
// registers filters in the registry under their category and finds them again by merit and
// pin media types. One object answers both IFilterMapper2 and IFilterMapper; both work on the
// same registry entries (IFilterMapper's filters live in the legacy filter category under
// their CLSID). The object keeps no state of its own, so it is thread-safe.
#pragma once

#include <dshow.h>

#include <atomic>

#include "platform/support/multi_interface_object.h"
#include "platform/support/system_libraries.h"

namespace dvdshow {

class FilterMapper final : public dvsupport::MultiInterfaceObject<FilterMapper, IFilterMapper2, IFilterMapper> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // IFilterMapper2
    STDMETHODIMP CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override;
    STDMETHODIMP UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                  REFCLSID filter) override;
    STDMETHODIMP RegisterFilter(REFCLSID clsid, LPCWSTR name, IMoniker** moniker,
                                const CLSID* category, LPCOLESTR instance,
                                const REGFILTER2* filter) override;
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker** e, DWORD flags, BOOL exactMatch, DWORD merit,
                                     BOOL inputNeeded, DWORD inputTypes,
                                     const GUID* inputTypeList, const REGPINMEDIUM* mediumIn,
                                     const CLSID* pinCategoryIn, BOOL render, BOOL outputNeeded,
                                     DWORD outputTypes, const GUID* outputTypeList,
                                     const REGPINMEDIUM* mediumOut,
                                     const CLSID* pinCategoryOut) override;

    // IFilterMapper
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) override;
    STDMETHODIMP RegisterFilterInstance(CLSID clsid, LPCWSTR name, CLSID* mrid) override;
    STDMETHODIMP RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero,
                             BOOL many, CLSID connectsToFilter, LPCWSTR connectsToPin) override;
    STDMETHODIMP RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType,
                                 CLSID subType) override;
    STDMETHODIMP UnregisterFilter(CLSID filter) override;
    STDMETHODIMP UnregisterFilterInstance(CLSID mrid) override;
    STDMETHODIMP UnregisterPin(CLSID filter, LPCWSTR name) override;
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters** e, DWORD merit, BOOL inputNeeded,
                                     CLSID inMajor, CLSID inSub, BOOL render, BOOL outputNeeded,
                                     CLSID outMajor, CLSID outSub) override;

private:
    FilterMapper() : MultiInterfaceObject(kInterfaces, &dvsupport::kFilterGraphLibrary) {}
    ~FilterMapper() override = default;

    static const dvsupport::InterfaceRow<FilterMapper> kInterfaces[2];
};

}  // namespace dvdshow
