#include "tests/dshow/test_classes.h"

#include <dv_com_builtin.h>

#include <atomic>
#include <map>
#include <mutex>

namespace dshowtest {


const CLSID kConverter24To32 = {0x6D1E0000, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x01}};
const CLSID kOtherConverter24To32 = {0x6D1E0000, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x02}};
const CLSID kDoNotUseConverter24To32 = {0x6D1E0000, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x03}};
const CLSID kConverter24To555 = {0x6D1E0000, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x04}};
const CLSID kConverter555To32 = {0x6D1E0000, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x05}};
const CLSID kDeadEndConverter24To8 = {0x6D1E0000, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x06}};
const CLSID kRecordingRendererClass = {0x6D1E0000, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x07}};
const CLSID kUnregisteredClass = {0x6D1E0000, 0x7A11, 0x4C3B, {0x9D, 0x3A, 0, 0, 0, 0, 0, 0x08}};

namespace {

struct CreationCounts {
    std::mutex lock;
    std::map<std::string, int> byLabel;
};

CreationCounts& Counts() {
    static CreationCounts* counts = new CreationCounts;
    return *counts;
}

TestFilterConfig Converter(const char* label, const CLSID& clsid, const GUID& in, const GUID& out) {
    TestFilterConfig config;
    config.label = label;
    config.clsid = clsid;
    config.inputSubtypes = {in};
    config.outputSubtypes = {out};
    return config;
}

const TestFilterConfig& ConfigOf(int slot) {
    static const TestFilterConfig configs[] = {
        Converter("converter", kConverter24To32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32),
        Converter("other converter", kOtherConverter24To32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32),
        Converter("do-not-use converter", kDoNotUseConverter24To32, MEDIASUBTYPE_RGB24,
                  MEDIASUBTYPE_RGB32),
        Converter("24-to-555", kConverter24To555, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555),
        Converter("555-to-32", kConverter555To32, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB32),
        Converter("dead end", kDeadEndConverter24To8, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB8),
        [] {
            TestFilterConfig renderer;
            renderer.label = "registered renderer";
            renderer.clsid = kRecordingRendererClass;
            renderer.inputSubtypes = {MEDIASUBTYPE_RGB32};
            return renderer;
        }(),
    };
    return configs[slot];
}

template <int Slot>
HRESULT CreateSlot(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const TestFilterConfig& config = ConfigOf(Slot);
    {
        std::lock_guard<std::mutex> guard(Counts().lock);
        ++Counts().byLabel[config.label];
    }
    ComPtr<TestFilter> filter = TestFilter::Create(config);
    return filter->QueryInterface(riid, ppv);
}

template <int Slot>
struct ClassRegistration {
    ClassRegistration() {
        DvRegisterBuiltinClass(ConfigOf(Slot).clsid, ConfigOf(Slot).label.c_str(), &CreateSlot<Slot>);
    }
};

const ClassRegistration<0> kSlot0;
const ClassRegistration<1> kSlot1;
const ClassRegistration<2> kSlot2;
const ClassRegistration<3> kSlot3;
const ClassRegistration<4> kSlot4;
const ClassRegistration<5> kSlot5;
const ClassRegistration<6> kSlot6;

}  // namespace

int CreatedCount(const CLSID& clsid) {
    for (int slot = 0; slot < 7; ++slot) {
        if (ConfigOf(slot).clsid != clsid) continue;
        std::lock_guard<std::mutex> guard(Counts().lock);
        return Counts().byLabel[ConfigOf(slot).label];
    }
    return 0;
}

HRESULT RegisterVideoFilter(IFilterMapper2* mapper, const CLSID& clsid, LPCWSTR name, DWORD merit,
                            const GUID& inputSubtype, const GUID& outputSubtype) {
    const REGPINTYPES inputType = {&MEDIATYPE_Video, &inputSubtype};
    const REGPINTYPES outputType = {&MEDIATYPE_Video, &outputSubtype};
    REGFILTERPINS2 pins[2] = {};
    pins[0].nMediaTypes = 1;
    pins[0].lpMediaType = &inputType;
    pins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
    pins[1].nMediaTypes = 1;
    pins[1].lpMediaType = &outputType;
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    filter.dwMerit = merit;
    filter.cPins2 = outputSubtype == GUID_NULL ? 1 : 2;
    filter.rgPins2 = pins;
    return mapper->RegisterFilter(clsid, name, nullptr, nullptr, nullptr, &filter);
}

}  // namespace dshowtest
