/*
 * Reads back what a registration left behind, through the registry and through DirectShow's own
 * enumerators, and compares it with fixed expectations. CheckFeedRegistered goes from the class
 * key to the server key, the mapper entry, the mapper's matching and the module's version
 * resource; CheckFeedUnregistered asks for the absence of the key and the entry and for a failing
 * creation. Both only read, so the registering or unregistering must have happened before the
 * call. Filters are recognised by the CLSID in their property bag, not by name, and both checks
 * hold a ComApartment because the enumerators are COM objects.
 */
#include "tests/wine/registration_checks.h"

#include <dshow.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "tests/wine/checks.h"
#include "tests/wine/version_checks.h"
#include "common/com_ptr.h"
#include "feed/dvfeed_deliver.h"

namespace {

// StringFromGUID2 counts the terminator in its result: 39 for the 38 characters of a braced GUID.
// The loop stops one short of that to leave it out, and 40 wide characters are enough room. The
// text is plain ASCII, so the cast to char loses nothing.
std::string GuidText(REFGUID guid) {
    OLECHAR wide[40];
    const int length = StringFromGUID2(guid, wide, 40);
    std::string text;
    for (int i = 0; i + 1 < length; ++i) text += char(wide[i]);
    return text;
}

std::string ClassKey() { return "CLSID\\" + GuidText(CLSID_DvFeedSource); }

// A null name reads the key's default value. Fails for a missing key or value, for a type other
// than REG_SZ and for data longer than MAX_PATH bytes; *value is then left as it was.
bool ReadString(const std::string& keyPath, const char* name, std::string* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Zeroed and one byte longer than the size given to the query, because registry strings may be
    // stored without a terminator: even a value that fills all MAX_PATH bytes ends in a zero.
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

// Tells only whether the key can be opened for reading; its values are not looked at.
bool KeyExists(const std::string& keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Anything but a non-null BSTR gives an empty string, which matches no CLSID or name looked for
// here. Each character is cut to one byte, enough for the ASCII texts it is compared with.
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
    // Returns -1 when the listing itself fails. That equals neither the 1 nor the 0 the callers
    // want, so a broken enumerator cannot pass for an unregistered filter.
    if (!checks.Expect(SUCCEEDED(hr), "no system device enumerator (0x%08lx)", hr)) return -1;
    ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0);
    // S_FALSE is a success code that comes with no enumerator, so it has to be sorted out before
    // the check below, which demands one. After unregistering, an empty category is a good answer.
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
        // Opens the entry's stored properties without creating the filter. An entry that cannot be
        // opened is passed over, and nothing needs clearing yet because the variants are declared
        // further down.
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())))
            continue;
        VARIANT clsid;
        VariantInit(&clsid);
        if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) &&
            lstrcmpiA(Narrow(clsid).c_str(), wanted.c_str()) == 0) {
            // Counts on to the end instead of stopping at the first hit, so that a double
            // registration shows as 2. The friendly name is then the one read last.
            ++found;
            VARIANT name;
            VariantInit(&name);
            if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr))) *friendlyName = Narrow(name);
            // Frees the string the property bag allocated; the CLSID variant is cleared below
            // whether or not it matched.
            VariantClear(&name);
        }
        VariantClear(&clsid);
    }
    return found;
}

// Whether DvFeed is among the filters Wine's mapper matches for a minimum merit and one pin of
// the given direction and major type (any subtype).
bool MapperMatches(IFilterMapper2* mapper, DWORD minimumMerit, bool output, REFGUID major,
                   Checks& checks) {
    // One major and subtype pair, which is why the call is given a count of 1 for these two GUIDs.
    // GUID_NULL as subtype stands for any.
    const GUID types[2] = {major, GUID_NULL};
    ComPtr<IEnumMoniker> matches;
    // Only one side is constrained: for an output the input is marked as not needed and gets no
    // types, and the other way round for an input.
    const HRESULT hr = mapper->EnumMatchingFilters(
        matches.Put(), 0, FALSE, minimumMerit, output ? FALSE : TRUE, output ? 0 : 1,
        output ? nullptr : types, nullptr, nullptr, FALSE, output ? TRUE : FALSE, output ? 1 : 0,
        output ? types : nullptr, nullptr, nullptr);
    // A failed call is reported here and then returns false, which the "must not match" callers
    // read as success; the failure still counts through this check.
    if (!checks.Expect(SUCCEEDED(hr) && matches, "the mapper cannot match filters (0x%08lx)", hr))
        return false;
    const std::string wanted = GuidText(CLSID_DvFeedSource);
    bool found = false;
    for (;;) {
        ComPtr<IMoniker> moniker;
        if (matches->Next(1, moniker.Put(), nullptr) != S_OK) break;
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())))
            continue;
        VARIANT clsid;
        VariantInit(&clsid);
        // Keeps an earlier hit and reads on, so each variant reaches its VariantClear.
        if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)))
            found = found || lstrcmpiA(Narrow(clsid).c_str(), wanted.c_str()) == 0;
        VariantClear(&clsid);
    }
    return found;
}

// The registered merit (MERIT_DO_NOT_USE, 0x200000) and pins (a video and an audio output, no
// input), as Wine's mapper reads them back from what the registration wrote.
void CheckMapperData(Checks& checks) {
    ComPtr<IFilterMapper2> mapper;
    const HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IFilterMapper2, mapper.PutVoid());
    if (!checks.Expect(SUCCEEDED(hr), "no filter mapper (0x%08lx)", hr)) return;
    // Bracketed from both sides: with a minimum of 0x1FFFFF the filter must be listed, with
    // 0x200001 it must not.
    constexpr DWORD kMerit = 0x200000;
    // Below and above: whether the mapper's bound is inclusive does not matter.
    checks.Expect(MapperMatches(mapper.Get(), kMerit - 1, true, MEDIATYPE_Video, checks),
                  "the mapper finds no video output of merit 0x200000");
    // A filter the mapper does not know at all would pass this too; the check before it shows that
    // DvFeed is listed for the same pin at a lower bound.
    checks.Expect(!MapperMatches(mapper.Get(), kMerit + 1, true, MEDIATYPE_Video, checks),
                  "the mapper finds DvFeed above merit 0x200000");
    checks.Expect(MapperMatches(mapper.Get(), kMerit - 1, true, MEDIATYPE_Audio, checks),
                  "the mapper finds no audio output");
    // Minimum merit 0 here and for the input pin, so that a miss comes from the pins and not from
    // the merit.
    checks.Expect(!MapperMatches(mapper.Get(), 0, true, MEDIATYPE_Stream, checks),
                  "the mapper finds a byte-stream output");
    checks.Expect(!MapperMatches(mapper.Get(), 0, false, MEDIATYPE_Video, checks),
                  "the mapper finds an input pin");
}

// The module's version resource: the US English strings and the fixed part.
void CheckVersionResource(const char* modulePath, Checks& checks) {
    std::vector<char> info;
    if (!ReadVersionResource(modulePath, checks, &info)) return;
    const VersionStringWanted strings[] = {{"FileDescription", "Premiere 5.1c Dvsd Compiler"},
                                           {"FileVersion", "1.00"},
                                           {"ProductVersion", "1.00"},
                                           {"InternalName", "DvFeed.ax"},
                                           {"OriginalFilename", "DvFeed.ax"},
                                           {"ActiveMovie", "Filter dll"},
                                           {"OLESelfRegister", "AM20"}};
    ExpectVersionStrings(info, strings, sizeof strings / sizeof strings[0], checks);
    const VS_FIXEDFILEINFO* fixed = FixedVersionPart(info, checks);
    if (!fixed) return;
    checks.Expect(fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 0 &&
                      fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 0,
                  "fixed versions %08lx.%08lx and %08lx.%08lx, want 1.0.0.0",
                  fixed->dwFileVersionMS, fixed->dwFileVersionLS, fixed->dwProductVersionMS,
                  fixed->dwProductVersionLS);
    checks.Expect(fixed->dwFileType == VFT_DLL, "file type %lu, want a DLL", fixed->dwFileType);
}

// Ties COM's lifetime to a scope. A thread that was already initialised gets S_FALSE, which counts
// as success and must be balanced too, whereas after a failure CoUninitialize would undo someone
// else's initialisation.
struct ComApartment {
    HRESULT hr = CoInitialize(nullptr);
    ~ComApartment() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

}  // namespace

int CheckFeedRegistered(const char* modulePath) {
    Checks checks("registered");
    // Lives until the function returns, so it covers the helpers below that create COM objects.
    ComApartment com;
    std::string description, server, threading, friendlyName;
    checks.Expect(ReadString(ClassKey(), nullptr, &description) &&
                      description == "Premiere Virtural Source Filter",
                  "class key %s: description \"%s\"", ClassKey().c_str(), description.c_str());
    const std::string serverKey = ClassKey() + "\\InprocServer32";
    // The path must be the one the registration stored, apart from case; a relative path or
    // another spelling of the same file does not match.
    checks.Expect(
        ReadString(serverKey, nullptr, &server) && lstrcmpiA(server.c_str(), modulePath) == 0,
        "server path \"%s\", want \"%s\"", server.c_str(), modulePath);
    checks.Expect(ReadString(serverKey, "ThreadingModel", &threading) && threading == "Both",
                  "threading model \"%s\", want \"Both\"", threading.c_str());
    const int entries = CountMapperEntries(&friendlyName, checks);
    checks.Expect(entries == 1, "%d filter-mapper entries for DvFeed, want 1", entries);
    // Judges the name only when there is exactly one entry, so a wrong count is not reported a
    // second time as a wrong name.
    checks.Expect(entries != 1 || friendlyName == "DvFeed", "mapper name \"%s\", want \"DvFeed\"",
                  friendlyName.c_str());
    CheckMapperData(checks);
    CheckVersionResource(modulePath, checks);
    return checks.Finish();
}

int CheckFeedUnregistered() {
    Checks checks("unregistered");
    ComApartment com;
    checks.Expect(!KeyExists(ClassKey()), "class key %s is still there", ClassKey().c_str());
    std::string friendlyName;
    const int entries = CountMapperEntries(&friendlyName, checks);
    checks.Expect(entries == 0, "%d filter-mapper entries for DvFeed are left", entries);
    // Declared after the apartment and therefore destroyed before it, so the pointer is gone by
    // the time COM is shut down.
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = CoCreateInstance(CLSID_DvFeedSource, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IBaseFilter, filter.PutVoid());
    // Tries what an application would do: with no server registered for the class, creation has to
    // fail.
    checks.Expect(FAILED(hr), "DvFeed can still be created (0x%08lx)", hr);
    return checks.Finish();
}
