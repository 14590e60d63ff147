// An enumerator over a fixed list of monikers: what the filter mapper and the device
// enumerator hand out.
#pragma once

#include "common/com_ptr.h"
#include "platform/support/snapshot_enumerator.h"

#include <dshow.h>

namespace dvsupport {

struct MonikerEnumTraits {
    using Item = ComPtr<IMoniker>;
    using Element = IMoniker*;
    static const IID& Iid() { return IID_IEnumMoniker; }
    static HRESULT HandOut(const Item& item, Element* element) {
        *element = item.Get();
        (*element)->AddRef();
        return S_OK;
    }
};
using MonikerEnumerator = SnapshotEnumerator<IEnumMoniker, MonikerEnumTraits>;

}  // namespace dvsupport
