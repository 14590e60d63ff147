// VariantInit / VariantClear: clearing frees what the variant owns (a BSTR, an interface
// reference, a SAFEARRAY); a by-reference variant owns nothing.
#include <dshow.h>

namespace {

// The scalar types, which own nothing. DECIMAL is 14; the VT_I1..VT_UINT run is 16..23.
bool IsScalarType(VARTYPE vt) {
    return vt <= 7 || vt == 10 || vt == VT_BOOL || vt == 14 || (vt >= 16 && vt <= 23);
}

}  // namespace

EXTERN_C void STDAPICALLTYPE VariantInit(VARIANT* v) {
    if (!v) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
}

// On a failure the variant is left as it was.
EXTERN_C HRESULT STDAPICALLTYPE VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    VARTYPE vt = v->vt;
    if (vt & VT_BYREF) {
        // The referenced data belongs to someone else.
    } else if (vt & VT_ARRAY) {
        HRESULT hr = SafeArrayDestroy(v->parray);
        if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (v->punkVal) v->punkVal->Release();
    } else if (!IsScalarType(vt)) {
        return DISP_E_BADVARTYPE;
    }
    v->vt = VT_EMPTY;
    return S_OK;
}
