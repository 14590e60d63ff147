// SAFEARRAYs of scalar elements (bytes for property-bag blobs, and the other fixed-size
// types). Elements that own memory (BSTR, VARIANT, interfaces) are not offered, so
// destroying an array only frees its block.
#include <dshow.h>

#include <cstdlib>
#include <cstring>

namespace {

// Bytes per element, 0 for a type not offered.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
    case VT_UI1: case 16 /* VT_I1 */: return 1;
    case VT_I2: case VT_BOOL: case 18 /* VT_UI2 */: return 2;
    case VT_I4: case VT_UI4: case 4 /* VT_R4 */: case 22 /* VT_INT */: case 23 /* VT_UINT */: return 4;
    case 5 /* VT_R8 */: case 20 /* VT_I8 */: case 21 /* VT_UI8 */: return 8;
    default: return 0;
    }
}

// Arrays larger than this are refused rather than attempted.
constexpr uint64_t kMaxArrayBytes = 0x7FFFFFFF;

}  // namespace

// Bounds are kept in the order given: the left-most dimension in rgsabound[0].
EXTERN_C SAFEARRAY* STDAPICALLTYPE SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    ULONG elementSize = ElementSize(vt);
    if (elementSize == 0 || dims == 0 || dims > 0xFFFF || !bounds) return nullptr;
    uint64_t count = 1;
    for (UINT i = 0; i < dims; ++i) {
        count *= bounds[i].cElements;
        if (count > kMaxArrayBytes / elementSize) return nullptr;
    }
    size_t headerBytes = sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, headerBytes));
    if (!array) return nullptr;
    array->pvData = std::calloc(1, count ? static_cast<size_t>(count * elementSize) : 1);
    if (!array->pvData) {
        std::free(array);
        return nullptr;
    }
    array->cDims = static_cast<USHORT>(dims);
    array->cbElements = elementSize;
    std::memcpy(array->rgsabound, bounds, dims * sizeof(SAFEARRAYBOUND));
    return array;
}

// A locked array (AccessData without UnaccessData) is refused.
EXTERN_C HRESULT STDAPICALLTYPE SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

EXTERN_C HRESULT STDAPICALLTYPE SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data) return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

EXTERN_C HRESULT STDAPICALLTYPE SafeArrayUnaccessData(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}
