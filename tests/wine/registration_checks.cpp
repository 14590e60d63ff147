#include "registration_checks.h"

#include <dshow.h>
#include <objbase.h>

#include <string>

#include "checks.h"
#include "common/com_ptr.h"
#include "feed/dvfeed_deliver.h"

namespace {

std::string GuidText(REFGUID guid) {
    OLECHAR wide[40];
    const int length = StringFromGUID2(guid, wide, 40);
    std::string text;
    for (int i = 0; i + 1 < length; ++i) text += char(wide[i]);
    return text;
}

std::string ClassKey() { return "CLSID\\" + GuidText(CLSID_DvFeedSource); }

bool ReadString(const std::string& keyPath, const char* name, std::string* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char text[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    DWORD type = 0;
    const LONG rc =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
    *value = text;
    return true;
}

bool KeyExists(const std::string& keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string Narrow(const VARIANT& value) {
    std::string text;
    if (value.vt != VT_BSTR || !value.bstrVal) return text;
    for (const OLECHAR* c = value.bstrVal; *c; ++c) text += char(*c);
    return text;
}

// The friendly names of the DirectShow filters the mapper lists under DvFeed's class.
int CountMapperEntries(std::string* friendlyName, Checks& checks) {
    ComPtr<ICreateDevEnum> devices;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICreateDevEnum, devices.PutVoid());
    if (!checks.Expect(SUCCEEDED(hr), "no system device enumerator (0x%08lx)", hr)) return -1;
    ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0);
    if (hr == S_FALSE) return 0;  // the category is empty
    if (!checks.Expect(hr == S_OK && monikers,
                       "DirectShow filter category cannot be listed (0x%08lx)", hr))
        return -1;
    const std::string wanted = GuidText(CLSID_DvFeedSource);
    int found = 0;
    for (;;) {
        ComPtr<IMoniker> moniker;
        if (monikers->Next(1, moniker.Put(), nullptr) != S_OK) break;
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())))
            continue;
        VARIANT clsid;
        VariantInit(&clsid);
        if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) &&
            lstrcmpiA(Narrow(clsid).c_str(), wanted.c_str()) == 0) {
            ++found;
            VARIANT name;
            VariantInit(&name);
            if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr))) *friendlyName = Narrow(name);
            VariantClear(&name);
        }
        VariantClear(&clsid);
    }
    return found;
}

struct ComApartment {
    HRESULT hr = CoInitialize(nullptr);
    ~ComApartment() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

}  // namespace

int CheckFeedRegistered(const char* modulePath) {
    Checks checks("registered");
    ComApartment com;
    std::string description, server, threading, friendlyName;
    checks.Expect(ReadString(ClassKey(), nullptr, &description) &&
                      description == "Premiere Virtural Source Filter",
                  "class key %s: description \"%s\"", ClassKey().c_str(), description.c_str());
    const std::string serverKey = ClassKey() + "\\InprocServer32";
    checks.Expect(
        ReadString(serverKey, nullptr, &server) && lstrcmpiA(server.c_str(), modulePath) == 0,
        "server path \"%s\", want \"%s\"", server.c_str(), modulePath);
    checks.Expect(ReadString(serverKey, "ThreadingModel", &threading) && threading == "Both",
                  "threading model \"%s\", want \"Both\"", threading.c_str());
    const int entries = CountMapperEntries(&friendlyName, checks);
    checks.Expect(entries == 1, "%d filter-mapper entries for DvFeed, want 1", entries);
    checks.Expect(entries != 1 || friendlyName == "DvFeed", "mapper name \"%s\", want \"DvFeed\"",
                  friendlyName.c_str());
    return checks.Finish();
}

int CheckFeedUnregistered() {
    Checks checks("unregistered");
    ComApartment com;
    checks.Expect(!KeyExists(ClassKey()), "class key %s is still there", ClassKey().c_str());
    std::string friendlyName;
    const int entries = CountMapperEntries(&friendlyName, checks);
    checks.Expect(entries == 0, "%d filter-mapper entries for DvFeed are left", entries);
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IBaseFilter, filter.PutVoid());
    checks.Expect(FAILED(hr), "DvFeed can still be created (0x%08lx)", hr);
    return checks.Finish();
}
