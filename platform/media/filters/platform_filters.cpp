#include "platform/media/filters/platform_filters.h"

#include <new>
#include <string>

#include "common/com_ptr.h"
#include "dshow.h"
#include "dv_com_builtin.h"
#include "dv_debug.h"
#include "platform/media/filters/avi_mux.h"
#include "platform/media/filters/colour_converter.h"
#include "platform/media/filters/dv_video_encoder.h"
#include "platform/media/filters/file_writer.h"

namespace {

// The class object's CreateInstance for one of the filters: no aggregation; the new filter
// lives as long as the interface handed out holds it.
template <class Filter>
HRESULT CreateFilter(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    auto* filter = new (std::nothrow) Filter(nullptr, &hr);
    if (filter == nullptr) return E_OUTOFMEMORY;
    filter->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) hr = filter->NonDelegatingQueryInterface(riid, ppv);
    filter->NonDelegatingRelease();
    return hr;
}

const DvBuiltinClass kDvVideoEncoder(CLSID_DVVideoEnc, "DV Video Encoder", &CreateFilter<CDvVideoEncoder>);
const DvBuiltinClass kAviMux(CLSID_AviDest, "AVI Mux", &CreateFilter<CAviMux>);
const DvBuiltinClass kFileWriter(CLSID_FileWriter, "File writer", &CreateFilter<CFileWriter>);
const DvBuiltinClass kColourConverter(CLSID_Colour, "Color Space Converter", &CreateFilter<CColourConverter>);

const REGPINTYPES kConverterInputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB555},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB565},
};
const REGPINTYPES kConverterOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
};

REGFILTER2 ConverterRegistration(REGFILTERPINS2 (&pins)[2]) {
    pins[0] = {0, 1, 4, kConverterInputTypes, 0, nullptr, nullptr};
    pins[1] = {REG_PINFLAG_B_OUTPUT, 1, 2, kConverterOutputTypes, 0, nullptr, nullptr};
    REGFILTER2 filter{};
    filter.dwVersion = 2;
    filter.dwMerit = MERIT_UNLIKELY;
    filter.cPins2 = 2;
    filter.rgPins2 = pins;
    return filter;
}

std::string RegistryForm(REFGUID guid) {
    OLECHAR wide[40] = {};
    StringFromGUID2(guid, wide, 40);
    std::string text;
    for (const OLECHAR* c = wide; *c != 0; ++c) text.push_back(static_cast<char>(*c));
    return text;
}

// The filter mapper's entry as Windows lays it out: an instance of the legacy filter category
// named after the class, with the pin data in FilterData.
bool ColourConverterIsRegistered() {
    const std::string path = "CLSID\\" + RegistryForm(CLSID_LegacyAmFilterCategory) + "\\Instance\\" +
                             RegistryForm(CLSID_Colour);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    const LONG r = RegQueryValueExA(key, "FilterData", nullptr, &type, nullptr, &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && size > 0;
}

}  // namespace

void dvmedia::EnsureColourConverterRegistered() {
    if (ColourConverterIsRegistered()) return;
    const HRESULT hr = DvRegisterPlatformFilters();
    if (FAILED(hr)) DvDebugPrintf("Color Space Converter: not registered (0x%08X)\n", static_cast<unsigned>(hr));
}

EXTERN_C DV_PLATFORM_API HRESULT DvRegisterPlatformFilters(void) {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  mapper.PutVoid());
    if (FAILED(hr)) return hr;
    REGFILTERPINS2 pins[2];
    const REGFILTER2 filter = ConverterRegistration(pins);
    return mapper->RegisterFilter(CLSID_Colour, u"Color Space Converter", nullptr,
                                  &CLSID_LegacyAmFilterCategory, nullptr, &filter);
}
