#include "compile/pin_search.h"

#include <utility>

#include "compile/queried_pin_info.h"

namespace {

// Walks the pins of `filter` until `matches(info)` holds. S_OK with the pin, VFW_E_NOT_FOUND,
// or the failure of EnumPins.
template <class Predicate>
HRESULT FindPin(IBaseFilter* filter, Predicate matches, ComPtr<IPin>* found) {
    found->Reset();
    if (!filter) return E_POINTER;
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Put());
    if (FAILED(hr)) return hr;
    if (!pins) return E_UNEXPECTED;
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, pin.Put(), &fetched) != S_OK || fetched != 1) break;
        if (!pin) continue;
        QueriedPinInfo info;
        if (FAILED(info.Query(pin.Get()))) continue;
        if (matches(info)) {
            *found = std::move(pin);
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

}  // namespace

ComPtr<IPin> FindPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IPin> pin;
    FindPin(filter, [direction](const QueriedPinInfo& info) { return info.Direction() == direction; },
            &pin);
    return pin;
}

HRESULT FindPinByNameChar(IBaseFilter* filter, PIN_DIRECTION direction, unsigned position,
                          WCHAR character, ComPtr<IPin>* pin) {
    return FindPin(filter,
                   [=](const QueriedPinInfo& info) {
                       return info.Direction() == direction && info.NameHasAt(position, character);
                   },
                   pin);
}
