#include "platform/dshow/media_type_util.h"

#include <cstring>

namespace dvdshow {

void FreeMediaTypeFields(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) mt.pUnk->Release();
    mt.pUnk = nullptr;
}

HRESULT CopyMediaTypeFields(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source) {
    target = source;
    target.pbFormat = nullptr;
    target.cbFormat = 0;
    if (source.cbFormat && source.pbFormat) {
        target.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (!target.pbFormat) {
            target.pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target.pbFormat, source.pbFormat, source.cbFormat);
        target.cbFormat = source.cbFormat;
    }
    if (target.pUnk) target.pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& source) {
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!copy) return nullptr;
    if (FAILED(CopyMediaTypeFields(*copy, source))) {
        CoTaskMemFree(copy);
        return nullptr;
    }
    return copy;
}

void DeleteMediaTypeCopy(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    FreeMediaTypeFields(*mt);
    CoTaskMemFree(mt);
}

bool MediaTypeGuidsMatch(const GUID& wantedMajor, const GUID& wantedSub, const GUID& offeredMajor,
                         const GUID& offeredSub) {
    return (wantedMajor == GUID_NULL || wantedMajor == offeredMajor) &&
           (wantedSub == GUID_NULL || wantedSub == offeredSub);
}

}  // namespace dvdshow
