// Enumerators handed out by the filter mapper: monikers of registered filters, and the
// REGFILTER records of the older mapper interface.
#pragma once

#include "platform/dshow/filter_registry_store.h"
#include "platform/support/moniker_enumerator.h"
#include "platform/support/snapshot_enumerator.h"

#include <dshow.h>

#include <string>
#include <vector>

namespace dvdshow {

struct RegFilterEnumTraits {
    struct Item {
        CLSID clsid;
        std::u16string name;
    };
    using Element = REGFILTER*;
    static const IID& Iid() { return IID_IEnumRegFilters; }
    // One task-memory block holding the record and its name, as the caller frees it with a
    // single CoTaskMemFree.
    static HRESULT HandOut(const Item& item, Element* element);
};
using RegFilterEnumerator = dvsupport::SnapshotEnumerator<IEnumRegFilters, RegFilterEnumTraits>;

// An enumerator of monikers for the given instances. S_FALSE (with an empty enumerator)
// when there are none, as a category enumeration answers.
HRESULT CreateMonikerEnumerator(const std::vector<FilterInstance>& filters, IEnumMoniker** e);

// Monikers of every instance of one category: what a device enumerator hands out.
HRESULT EnumerateCategoryMonikers(REFGUID category, IEnumMoniker** e);

}  // namespace dvdshow
