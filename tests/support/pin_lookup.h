// The first pin of a filter in a direction whose name begins with a letter: how the tests on
// both builds find a source's "Video" and "Audio" pins and a renderer's input.
#pragma once

#include <dshow.h>

#include "common/com_ptr.h"

namespace dvtest {

// `initial` 0 takes any name; null when no pin matches.
inline ComPtr<IPin> FindPinByInitial(IBaseFilter* filter, PIN_DIRECTION direction, WCHAR initial) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put()))) return {};
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Put(), nullptr) != S_OK) return {};
        PIN_INFO info = {};
        if (FAILED(pin->QueryPinInfo(&info))) continue;
        ComPtr<IBaseFilter>::Adopt(info.pFilter);  // QueryPinInfo's reference, not needed
        if (info.dir == direction && (initial == 0 || info.achName[0] == initial)) return pin;
    }
}

}  // namespace dvtest
