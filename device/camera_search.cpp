// Both searches walk CLSID_VideoInputDeviceCategory and test each device's friendly name. They
// differ where a device's property bag cannot be had: the presence check skips the device,
// the connection fails.
#include "device/camera_search.h"

#include <windows.h>
#include <objbase.h>
#include <dshow.h>

#include <cstring>
#include <string>
#include <utility>

#include "common/com_ptr.h"
#include "device/device_state.h"

namespace {

constexpr char kMatchText[] = "Microsoft DV Camera";

DeviceState* BlockOf(char** stateHandle) { return reinterpret_cast<DeviceState*>(*stateHandle); }

// The name in the 80-byte buffer. A name whose ANSI form does not fit (the conversion then
// fails, leaving the buffer full and unterminated) is converted whole into scratch memory and
// cut short to 79 bytes and the terminator, so neither the conversion nor the search runs past
// the buffer.
void ConvertFriendlyName(const OLECHAR* wide, char (&name)[kFriendlyNameBufferBytes]) {
    std::memset(name, 0, sizeof name);
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr) > 0) return;
    std::memset(name, 0, sizeof name);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return;
    std::string whole(size_t(needed), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, &whole[0], needed, nullptr, nullptr) <= 0) return;
    std::memcpy(name, whole.data(), sizeof name - 1);
}

// The friendly name read from the bag and searched for the match text; a name that cannot be
// read does not match.
bool FriendlyNameMatches(IPropertyBag* bag) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    if (bag->Read(OLESTR("FriendlyName"), &value, nullptr) != S_OK) return false;
    char name[kFriendlyNameBufferBytes];
    std::memset(name, 0, sizeof name);
    if (value.vt == VT_BSTR) {
        if (value.bstrVal) ConvertFriendlyName(value.bstrVal, name);
        SysFreeString(value.bstrVal);
    } else {
        VariantClear(&value);
    }
    return FriendlyNameHoldsMatchText(name);
}

// The device's property bag and its name test; a failed BindToStorage is returned.
HRESULT TestDevice(IMoniker* moniker, bool* matches) {
    *matches = false;
    ComPtr<IPropertyBag> bag;
    const HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
    if (FAILED(hr)) return hr;
    if (!bag) return E_POINTER;
    *matches = FriendlyNameMatches(bag.Get());
    return S_OK;
}

// The category's moniker enumerator, reset; the device enumerator is given back at once.
HRESULT OpenVideoInputDevices(ComPtr<IEnumMoniker>* monikers) {
    ComPtr<ICreateDevEnum> devices;
    if (CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                         devices.PutVoid()) != S_OK ||
        !devices) {
        return E_FAIL;
    }
    const HRESULT hr =
        devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers->Put(), 0);
    devices.Reset();
    if (hr != S_OK || !*monikers) return E_FAIL;  // S_FALSE: the category is empty
    (*monikers)->Reset();
    return S_OK;
}

bool NextDevice(IEnumMoniker* monikers, ComPtr<IMoniker>* moniker) {
    return monikers->Next(1, moniker->Put(), nullptr) == S_OK && *moniker;
}

template <class T>
void ReleaseField(T*& field) {
    ComPtr<T>::Adopt(std::exchange(field, nullptr));
}

template <class T>
HRESULT CreateInto(REFCLSID clsid, REFIID iid, T*& field) {
    ComPtr<T> object;
    const HRESULT hr = CoCreateInstance(
        clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, iid, object.PutVoid());
    field = object.Detach();
    return SUCCEEDED(hr) && !field ? E_POINTER : hr;
}

template <class T>
HRESULT QueryInto(IUnknown* object, REFIID iid, T*& field) {
    ComPtr<T> found;
    const HRESULT hr = object->QueryInterface(iid, found.PutVoid());
    field = found.Detach();
    return SUCCEEDED(hr) && !field ? E_POINTER : hr;
}

// The first matching device's filter, or a failure; the enumerator and monikers go with it.
HRESULT BindFirstDvCamera(IBaseFilter** cameraFilter) {
    ComPtr<IEnumMoniker> monikers;
    HRESULT hr = OpenVideoInputDevices(&monikers);
    if (FAILED(hr)) return hr;
    ComPtr<IMoniker> moniker;
    while (NextDevice(monikers.Get(), &moniker)) {
        bool matches = false;
        hr = TestDevice(moniker.Get(), &matches);
        if (FAILED(hr)) return hr;
        if (!matches) continue;
        ComPtr<IBaseFilter> filter;
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
        if (!filter) return E_FAIL;
        *cameraFilter = filter.Detach();
        return S_OK;
    }
    return E_FAIL;
}

HRESULT ConnectInto(char** stateHandle) {
    HRESULT hr = CreateInto(CLSID_CaptureGraphBuilder, IID_ICaptureGraphBuilder,
                            BlockOf(stateHandle)->captureBuilder);
    if (FAILED(hr)) return hr;
    hr = CreateInto(CLSID_FilterGraph, IID_IGraphBuilder, BlockOf(stateHandle)->filterGraph);
    if (FAILED(hr)) return hr;
    hr = BlockOf(stateHandle)->captureBuilder->SetFiltergraph(BlockOf(stateHandle)->filterGraph);
    if (FAILED(hr)) return hr;
    hr = BindFirstDvCamera(&BlockOf(stateHandle)->cameraFilter);
    if (FAILED(hr)) return hr;
    DeviceState* state = BlockOf(stateHandle);
    hr = state->filterGraph->AddFilter(state->cameraFilter, nullptr);
    if (FAILED(hr)) return hr;
    hr = QueryInto(state->cameraFilter, IID_IAMTimecodeReader, state->timecodeReader);
    if (FAILED(hr)) return hr;
    return QueryInto(state->cameraFilter, IID_IAMExtDevice, state->externalDevice);
}

}  // namespace

bool FriendlyNameHoldsMatchText(const char* ansiName) {
    return std::strstr(ansiName, kMatchText) != nullptr;
}

int16_t FindDvCamera() {
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(OpenVideoInputDevices(&monikers))) return -1;
    ComPtr<IMoniker> moniker;
    while (NextDevice(monikers.Get(), &moniker)) {
        bool matches = false;
        if (FAILED(TestDevice(moniker.Get(), &matches))) continue;  // skipped, not fatal here
        if (matches) return 0;
    }
    return -1;
}

int16_t ConnectDvCamera(char** stateHandle) {
    if (SUCCEEDED(ConnectInto(stateHandle))) return 0;
    ReleaseDeviceInterfaces(stateHandle);
    return -1;
}

int16_t ReleaseDeviceInterfaces(char** stateHandle) {
    DeviceState* state = BlockOf(stateHandle);
    ReleaseField(state->externalDevice);
    ReleaseField(state->timecodeReader);
    ReleaseField(state->cameraFilter);
    ReleaseField(state->filterGraph);
    ReleaseField(state->captureBuilder);
    return 0;
}
