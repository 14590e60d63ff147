// A pin's PIN_INFO, whose filter reference is held (and released) with it.
#pragma once

#include <dshow.h>

#include "common/com_ptr.h"

class QueriedPinInfo {
public:
    QueriedPinInfo() { ZeroMemory(&info_, sizeof info_); }

    HRESULT Query(IPin* pin) {
        filter_.Reset();
        ZeroMemory(&info_, sizeof info_);
        const HRESULT hr = pin->QueryPinInfo(&info_);
        // QueryPinInfo adds a reference to the filter for the caller.
        filter_ = ComPtr<IBaseFilter>::Adopt(info_.pFilter);
        info_.pFilter = nullptr;
        return hr;
    }
    PIN_DIRECTION Direction() const { return info_.dir; }
    IBaseFilter* Filter() const { return filter_.Get(); }
    // True when the name has `character` at `position` (0-based UTF-16 code units).
    bool NameHasAt(unsigned position, WCHAR character) const {
        if (position >= MAX_PIN_NAME) return false;
        for (unsigned i = 0; i < position; ++i) {
            if (info_.achName[i] == 0) return false;  // the name ends before `position`
        }
        return info_.achName[position] == character;
    }

private:
    PIN_INFO info_;
    ComPtr<IBaseFilter> filter_;
};
