// The filters of one graph, each with the unique name it joined under, in the order they were
// added. Holds a reference on every filter. Not locked itself: the graph's lock guards it.
#pragma once

#include "common/com_ptr.h"

#include <dshow.h>

#include <string>
#include <vector>

namespace dvdshow {

class GraphFilterList {
public:
    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::u16string name;
    };

    // The name a filter joins under: `requested` when free (S_OK), a numbered variant of it
    // when taken (VFW_S_DUPLICATE_NAME), a generated name for a null request (S_OK), or
    // VFW_E_DUPLICATE_NAME when no variant is free. Names fit a FILTER_INFO.
    HRESULT ChooseName(LPCWSTR requested, std::u16string* chosen) const;

    void Add(IBaseFilter* filter, std::u16string name);
    bool Remove(IBaseFilter* filter);
    bool Contains(IBaseFilter* filter) const;
    ComPtr<IBaseFilter> FindByName(const std::u16string& name) const;

    std::vector<ComPtr<IBaseFilter>> Snapshot() const;
    bool Empty() const { return entries_.empty(); }
    // Changes with every addition and removal, so enumerators can tell they are stale.
    unsigned Version() const { return version_; }

private:
    bool NameTaken(const std::u16string& name) const;
    std::vector<Entry>::const_iterator Find(IBaseFilter* filter) const;

    std::vector<Entry> entries_;
    unsigned version_ = 0;
};

}  // namespace dvdshow
