#include "platform/support/registry_property_bag.h"

#include "platform/support/registry_key.h"
#include "platform/support/text_convert.h"

#include <cstring>
#include <new>
#include <vector>

namespace dvsupport {
namespace {

HRESULT StringToVariant(const std::vector<BYTE>& data, VARTYPE wanted, VARIANT* value) {
    if (wanted != VT_EMPTY && wanted != VT_BSTR) return E_FAIL;
    std::string text(data.begin(), data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    BSTR bstr = AllocBstr(Utf8ToUtf16(text));
    if (!bstr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = bstr;
    return S_OK;
}

HRESULT DwordToVariant(const std::vector<BYTE>& data, VARTYPE wanted, VARIANT* value) {
    if (wanted != VT_EMPTY && wanted != VT_I4 && wanted != VT_UI4) return E_FAIL;
    if (data.size() != sizeof(DWORD)) return E_FAIL;
    DWORD number;
    std::memcpy(&number, data.data(), sizeof(number));
    value->vt = wanted == VT_UI4 ? VARTYPE(VT_UI4) : VARTYPE(VT_I4);
    value->ulVal = number;
    return S_OK;
}

HRESULT BinaryToVariant(const std::vector<BYTE>& data, VARTYPE wanted, VARIANT* value) {
    if (wanted != VT_EMPTY && wanted != (VT_ARRAY | VT_UI1)) return E_FAIL;
    SAFEARRAYBOUND bound = {ULONG(data.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    if (!array) return E_OUTOFMEMORY;
    void* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(array, &bytes))) {
        SafeArrayDestroy(array);
        return E_FAIL;
    }
    if (!data.empty()) std::memcpy(bytes, data.data(), data.size());
    SafeArrayUnaccessData(array);
    value->vt = VT_ARRAY | VT_UI1;
    value->parray = array;
    return S_OK;
}

LONG WriteBinaryVariant(RegistryKey& key, const char* name, SAFEARRAY* array) {
    if (!array || array->cDims != 1) return ERROR_INVALID_PARAMETER;
    void* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(array, &bytes))) return ERROR_INVALID_PARAMETER;
    const auto* begin = static_cast<const BYTE*>(bytes);
    std::vector<BYTE> data(begin, begin + array->rgsabound[0].cElements * array->cbElements);
    SafeArrayUnaccessData(array);
    return key.WriteBinary(name, data);
}

}  // namespace

HRESULT RegistryPropertyBag::Create(const std::string& keyPath, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* bag = new (std::nothrow) RegistryPropertyBag(keyPath);
    if (!bag) return E_OUTOFMEMORY;
    const HRESULT hr = bag->QueryInterface(riid, ppv);
    bag->Release();
    return hr;
}

STDMETHODIMP RegistryPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog* /*log*/) {
    if (!name || !value) return E_POINTER;
    RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, keyPath_) != ERROR_SUCCESS) return E_FAIL;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!key.ReadValue(Utf16ToUtf8(name).c_str(), &type, &data))
        return E_INVALIDARG;  // documented answer for a property the bag does not hold
    const VARTYPE wanted = value->vt;
    switch (type) {
    case REG_SZ: return StringToVariant(data, wanted, value);
    case REG_DWORD: return DwordToVariant(data, wanted, value);
    case REG_BINARY: return BinaryToVariant(data, wanted, value);
    default: return E_FAIL;
    }
}

STDMETHODIMP RegistryPropertyBag::Write(LPCOLESTR name, VARIANT* value) {
    if (!name || !value) return E_POINTER;
    RegistryKey key;
    if (key.Create(HKEY_CLASSES_ROOT, keyPath_) != ERROR_SUCCESS) return E_FAIL;
    const std::string valueName = Utf16ToUtf8(name);
    LONG result;
    switch (value->vt) {
    case VT_BSTR: result = key.WriteString(valueName.c_str(), Utf16ToUtf8(value->bstrVal)); break;
    case VT_I4:
    case VT_UI4: result = key.WriteDword(valueName.c_str(), value->ulVal); break;
    case VT_ARRAY | VT_UI1: result = WriteBinaryVariant(key, valueName.c_str(), value->parray); break;
    default: return E_INVALIDARG;
    }
    return result == ERROR_SUCCESS ? S_OK : E_FAIL;
}

}  // namespace dvsupport
