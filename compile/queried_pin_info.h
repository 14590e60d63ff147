// A pin's PIN_INFO, whose filter reference is released with it.
#pragma once

#include <dshow.h>

class QueriedPinInfo {
public:
    QueriedPinInfo() { ZeroMemory(&info_, sizeof info_); }
    ~QueriedPinInfo() { ReleaseFilter(); }
    QueriedPinInfo(const QueriedPinInfo&) = delete;
    QueriedPinInfo& operator=(const QueriedPinInfo&) = delete;

    HRESULT Query(IPin* pin) {
        ReleaseFilter();
        return pin->QueryPinInfo(&info_);
    }
    PIN_DIRECTION Direction() const { return info_.dir; }
    IBaseFilter* Filter() const { return info_.pFilter; }
    // True when the name has `character` at `position` (0-based UTF-16 code units).
    bool NameHasAt(unsigned position, WCHAR character) const {
        if (position >= MAX_PIN_NAME) return false;
        for (unsigned i = 0; i < position; ++i) {
            if (info_.achName[i] == 0) return false;  // the name ends before `position`
        }
        return info_.achName[position] == character;
    }

private:
    void ReleaseFilter() {
        if (info_.pFilter) {
            info_.pFilter->Release();
            info_.pFilter = nullptr;
        }
    }

    PIN_INFO info_;
};
