// Enumerators the test filters hand out: their pins, and the media types a pin prefers, over
// the platform's snapshot enumerator.
#pragma once

#include "common/com_ptr.h"
#include "platform/support/snapshot_enumerator.h"
#include "tests/dshow/test_media.h"

#include <memory>
#include <vector>

namespace dshowtest {

struct PinEnumTraits {
    using Item = ComPtr<IPin>;
    using Element = IPin*;
    static const IID& Iid() { return IID_IEnumPins; }
    static HRESULT HandOut(const Item& pin, Element* element) {
        *element = ComPtr<IPin>(pin).Detach();
        return S_OK;
    }
};

struct VideoTypeEnumTraits {
    using Item = GUID;  // a video subtype
    using Element = AM_MEDIA_TYPE*;
    static const IID& Iid() { return IID_IEnumMediaTypes; }
    static HRESULT HandOut(const Item& subtype, Element* element) {
        auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (!type) return E_OUTOFMEMORY;
        *type = VideoType(subtype);
        *element = type;
        return S_OK;
    }
};

inline HRESULT EnumeratePins(std::vector<ComPtr<IPin>> pins, IEnumPins** out) {
    using Enumerator = dvsupport::SnapshotEnumerator<IEnumPins, PinEnumTraits>;
    return Enumerator::Create(std::make_shared<const Enumerator::Items>(std::move(pins)), out);
}

inline HRESULT EnumerateVideoTypes(std::vector<GUID> subtypes, IEnumMediaTypes** out) {
    using Enumerator = dvsupport::SnapshotEnumerator<IEnumMediaTypes, VideoTypeEnumTraits>;
    return Enumerator::Create(std::make_shared<const Enumerator::Items>(std::move(subtypes)), out);
}

}  // namespace dshowtest
