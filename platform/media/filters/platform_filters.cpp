#include "platform/media/filters/platform_filters.h"

#include "dshow.h"
#include "dv_com_builtin.h"
#include "platform/media/filters/avi_mux.h"
#include "platform/media/filters/colour_converter.h"
#include "platform/media/filters/dv_video_encoder.h"
#include "platform/media/filters/file_writer.h"

namespace {

const DvBuiltinClass kDvVideoEncoder(CLSID_DVVideoEnc, "DV Video Encoder", &CDvVideoEncoder::Create);
const DvBuiltinClass kAviMux(CLSID_AviDest, "AVI Mux", &CAviMux::Create);
const DvBuiltinClass kFileWriter(CLSID_FileWriter, "File writer", &CFileWriter::Create);
const DvBuiltinClass kColourConverter(CLSID_Colour, "Color Space Converter", &CColourConverter::Create);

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

}  // namespace

EXTERN_C DV_PLATFORM_API HRESULT DvRegisterPlatformFilters(void) {
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    REGFILTERPINS2 pins[2];
    const REGFILTER2 filter = ConverterRegistration(pins);
    hr = mapper->RegisterFilter(CLSID_Colour, u"Color Space Converter", nullptr,
                                &CLSID_LegacyAmFilterCategory, nullptr, &filter);
    mapper->Release();
    return hr;
}
