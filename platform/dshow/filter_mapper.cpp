#include "platform/support/system_libraries.h"
#include "platform/dshow/filter_mapper.h"

#include "platform/dshow/filter_moniker.h"
#include "platform/dshow/filter_query.h"
#include "platform/dshow/moniker_enumeration.h"
#include "platform/support/text_convert.h"

#include <algorithm>
#include <memory>
#include <new>

namespace dvdshow {
namespace {

constexpr size_t kMaxNameUnits = 1024;

bool NameFits(LPCWSTR name) {
    return std::char_traits<char16_t>::length(name) <= kMaxNameUnits;
}

// IFilterMapper keeps its filters where IFilterMapper2 puts one registered with no category
// and no instance name.
HRESULT ReadLegacyEntry(REFCLSID clsid, FilterInstance* filter) {
    return FilterRegistryStore::Read(CLSID_LegacyAmFilterCategory, dvsupport::GuidRegistryString(clsid),
                                     filter);
}

PinRequirement RequirementFrom(BOOL needed, DWORD typeCount, const GUID* types,
                               const REGPINMEDIUM* medium, const CLSID* category, BOOL render) {
    PinRequirement requirement;
    requirement.needed = needed != FALSE;
    requirement.typesGiven = types != nullptr;
    if (types)
        for (DWORD i = 0; i < typeCount; ++i) requirement.types.push_back({types[2 * i], types[2 * i + 1]});
    requirement.medium = medium;
    requirement.category = category;
    requirement.rendered = render != FALSE;
    return requirement;
}

RegisteredPin* FindPinByName(FilterData& data, LPCWSTR name) {
    auto pin = std::find_if(data.pins.begin(), data.pins.end(),
                            [&](const RegisteredPin& p) { return p.name == name; });
    return pin == data.pins.end() ? nullptr : &*pin;
}

}  // namespace

const dvsupport::InterfaceRow<FilterMapper> FilterMapper::kInterfaces[2] = {
    {&IID_IFilterMapper2, &dvsupport::AsInterface<FilterMapper, IFilterMapper2>},
    {&IID_IFilterMapper, &dvsupport::AsInterface<FilterMapper, IFilterMapper>},
};

HRESULT FilterMapper::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* mapper = new (std::nothrow) FilterMapper();
    if (!mapper) return E_OUTOFMEMORY;
    const HRESULT hr = mapper->QueryInterface(riid, ppv);
    mapper->Release();
    return hr;
}

// ---- IFilterMapper2 --------------------------------------------------------------------------

STDMETHODIMP FilterMapper::CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) {
    if (!description) return E_POINTER;
    return FilterRegistryStore::WriteCategory(category, merit, description);
}

STDMETHODIMP FilterMapper::UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                            REFCLSID filter) {
    const GUID& where = category ? *category : CLSID_LegacyAmFilterCategory;
    const std::string key = instance ? dvsupport::Utf16ToUtf8(instance) : dvsupport::GuidRegistryString(filter);
    return FilterRegistryStore::Remove(where, key);
}

STDMETHODIMP FilterMapper::RegisterFilter(REFCLSID clsid, LPCWSTR name, IMoniker** moniker,
                                          const CLSID* category, LPCOLESTR instance,
                                          const REGFILTER2* filter) {
    if (!name || !filter) return E_POINTER;
    // Writing into a device moniker the caller supplies (WDM devices) is not supported.
    if (moniker && *moniker) return E_NOTIMPL;
    if (!NameFits(name)) return E_INVALIDARG;
    FilterInstance entry;
    entry.category = category ? *category : CLSID_LegacyAmFilterCategory;
    entry.instance = instance ? dvsupport::Utf16ToUtf8(instance) : dvsupport::GuidRegistryString(clsid);
    entry.clsid = clsid;
    entry.friendlyName = name;
    entry.hasFilterData = true;
    entry.data.merit = filter->dwMerit;
    HRESULT hr = PinsFromRegFilter2(*filter, &entry.data.pins);
    if (FAILED(hr)) return hr;
    hr = FilterRegistryStore::Write(entry);
    if (FAILED(hr)) return hr;
    if (moniker) return FilterMoniker::Create(entry.category, entry.instance, moniker);
    return S_OK;
}

STDMETHODIMP FilterMapper::EnumMatchingFilters(
    IEnumMoniker** e, DWORD /*flags*/, BOOL exactMatch, DWORD merit, BOOL inputNeeded,
    DWORD inputTypes, const GUID* inputTypeList, const REGPINMEDIUM* mediumIn,
    const CLSID* pinCategoryIn, BOOL render, BOOL outputNeeded, DWORD outputTypes,
    const GUID* outputTypeList, const REGPINMEDIUM* mediumOut, const CLSID* pinCategoryOut) {
    if (!e) return E_POINTER;
    *e = nullptr;
    FilterQuery query;
    query.exactMatch = exactMatch != FALSE;
    query.minimumMerit = merit;
    query.input = RequirementFrom(inputNeeded, inputTypes, inputTypeList, mediumIn, pinCategoryIn,
                                  render);
    query.output = RequirementFrom(outputNeeded, outputTypes, outputTypeList, mediumOut,
                                   pinCategoryOut, FALSE);
    const HRESULT hr = CreateMonikerEnumerator(FindMatchingFilters(query), e);
    return FAILED(hr) ? hr : S_OK;
}

// ---- IFilterMapper ---------------------------------------------------------------------------

STDMETHODIMP FilterMapper::RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) {
    if (!name) return E_POINTER;
    if (!NameFits(name)) return E_INVALIDARG;
    FilterInstance entry;
    entry.category = CLSID_LegacyAmFilterCategory;
    entry.instance = dvsupport::GuidRegistryString(clsid);
    entry.clsid = clsid;
    entry.friendlyName = name;
    entry.hasFilterData = true;
    entry.data.merit = merit;
    return FilterRegistryStore::Write(entry);
}

STDMETHODIMP FilterMapper::RegisterFilterInstance(CLSID, LPCWSTR, CLSID* mrid) {
    if (mrid) *mrid = GUID_NULL;
    return E_NOTIMPL;
}

STDMETHODIMP FilterMapper::RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output,
                                       BOOL zero, BOOL many, CLSID connectsToFilter,
                                       LPCWSTR connectsToPin) {
    if (!name) return E_POINTER;
    if (!NameFits(name) || (connectsToPin && !NameFits(connectsToPin))) return E_INVALIDARG;
    FilterInstance entry;
    HRESULT hr = ReadLegacyEntry(filter, &entry);
    if (FAILED(hr)) return hr;
    RegisteredPin pin;
    pin.name = name;
    pin.flags = (rendered ? REG_PINFLAG_B_RENDERER : 0) | (output ? REG_PINFLAG_B_OUTPUT : 0) |
                (zero ? REG_PINFLAG_B_ZERO : 0) | (many ? REG_PINFLAG_B_MANY : 0);
    pin.connectsToFilter = connectsToFilter;
    if (connectsToPin) pin.connectsToPin = connectsToPin;
    if (RegisteredPin* existing = FindPinByName(entry.data, name))
        *existing = std::move(pin);
    else
        entry.data.pins.push_back(std::move(pin));
    entry.hasFilterData = true;
    return FilterRegistryStore::Write(entry);
}

STDMETHODIMP FilterMapper::RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType,
                                           CLSID subType) {
    if (!pinName) return E_POINTER;
    FilterInstance entry;
    HRESULT hr = ReadLegacyEntry(filter, &entry);
    if (FAILED(hr)) return hr;
    RegisteredPin* pin = FindPinByName(entry.data, pinName);
    if (!pin) return VFW_E_NOT_FOUND;
    pin->types.push_back({majorType, subType});
    return FilterRegistryStore::Write(entry);
}

STDMETHODIMP FilterMapper::UnregisterFilter(CLSID filter) {
    return FilterRegistryStore::Remove(CLSID_LegacyAmFilterCategory, dvsupport::GuidRegistryString(filter));
}

STDMETHODIMP FilterMapper::UnregisterFilterInstance(CLSID) { return E_NOTIMPL; }

STDMETHODIMP FilterMapper::UnregisterPin(CLSID filter, LPCWSTR name) {
    if (!name) return E_POINTER;
    FilterInstance entry;
    HRESULT hr = ReadLegacyEntry(filter, &entry);
    if (FAILED(hr)) return hr;
    auto& pins = entry.data.pins;
    const auto kept = std::remove_if(pins.begin(), pins.end(),
                                     [&](const RegisteredPin& pin) { return pin.name == name; });
    if (kept == pins.end()) return VFW_E_NOT_FOUND;
    pins.erase(kept, pins.end());
    return FilterRegistryStore::Write(entry);
}

STDMETHODIMP FilterMapper::EnumMatchingFilters(IEnumRegFilters** e, DWORD merit, BOOL inputNeeded,
                                               CLSID inMajor, CLSID inSub, BOOL render,
                                               BOOL outputNeeded, CLSID outMajor, CLSID outSub) {
    if (!e) return E_POINTER;
    *e = nullptr;
    const GUID inputType[2] = {inMajor, inSub};
    const GUID outputType[2] = {outMajor, outSub};
    FilterQuery query;
    query.minimumMerit = merit;
    query.input = RequirementFrom(inputNeeded, 1, inputType, nullptr, nullptr, render);
    query.output = RequirementFrom(outputNeeded, 1, outputType, nullptr, nullptr, FALSE);
    // GUID_NULL pairs ask for nothing; only a real type constrains the pins.
    query.input.typesGiven = inMajor != GUID_NULL || inSub != GUID_NULL;
    query.output.typesGiven = outMajor != GUID_NULL || outSub != GUID_NULL;
    auto items = std::make_shared<RegFilterEnumerator::Items>();
    for (const FilterInstance& filter : FindMatchingFilters(query))
        items->push_back({filter.clsid, filter.friendlyName});
    return RegFilterEnumerator::Create(std::move(items), e, &dvsupport::kFilterGraphLibrary);
}

}  // namespace dvdshow
