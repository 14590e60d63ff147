#include "platform/com/platform_classes.h"

#include <amstream.h>
#include <dv_devices.h>
#include <objbase.h>

#include "platform/devenum/capture_graph_builder.h"
#include "platform/devenum/system_device_enum.h"
#include "platform/dshow/filter_graph.h"
#include "platform/dvcam/camcorder_filter.h"
#include "platform/dshow/filter_mapper.h"
#include "platform/dshow/memory_allocator.h"
#include "platform/media/filters/avi_mux.h"
#include "platform/media/filters/colour_converter.h"
#include "platform/media/filters/dv_video_encoder.h"
#include "platform/media/filters/file_writer.h"
#include "platform/media/filters/filter_factory.h"

namespace dvcom {
namespace {

// The colour space converter: any of the video RGB layouts in, RGB32 or RGB24 out.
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
const REGFILTERPINS2 kConverterPins[] = {
    {0, 1, 4, kConverterInputTypes, 0, nullptr, nullptr},
    {REG_PINFLAG_B_OUTPUT, 1, 2, kConverterOutputTypes, 0, nullptr, nullptr},
};
const PlatformMapperEntry kConverterEntry = {&CLSID_LegacyAmFilterCategory, MERIT_UNLIKELY, 2, kConverterPins};

// Multimedia streaming, the one part that demuxes with FFmpeg (its file name comes from the build).
const char kMultimediaStreaming[] = DV_AMSTREAM_SERVER;

const PlatformClass kPlatformClasses[] = {
    {&CLSID_FilterGraph, u"Filter Graph", &dvdshow::FilterGraph::Create, nullptr, nullptr,
     &dvsupport::kFilterGraphLibrary},
    {&CLSID_MemoryAllocator, u"Memory Allocator", &dvdshow::MemoryAllocator::Create, nullptr, nullptr,
     &dvsupport::kFilterGraphLibrary},
    {&CLSID_FilterMapper2, u"Filter Mapper2", &dvdshow::FilterMapper::Create, nullptr, nullptr,
     &dvsupport::kFilterGraphLibrary},
    {&CLSID_FilterMapper, u"Filter Mapper", &dvdshow::FilterMapper::Create, nullptr, nullptr,
     &dvsupport::kFilterGraphLibrary},
    {&CLSID_DVVideoEnc, u"DV Video Encoder", &dvmedia::CreateFilter<CDvVideoEncoder>, nullptr, nullptr,
     &dvsupport::kDvCodecLibrary},
    {&CLSID_AviDest, u"AVI Mux", &dvmedia::CreateFilter<CAviMux>, nullptr, nullptr, &dvsupport::kCaptureLibrary},
    {&CLSID_FileWriter, u"File writer", &dvmedia::CreateFilter<CFileWriter>, nullptr, nullptr,
     &dvsupport::kCaptureLibrary},
    {&CLSID_Colour, u"Color Space Converter", &dvmedia::CreateFilter<CColourConverter>, nullptr,
     &kConverterEntry, &dvsupport::kFilterGraphLibrary},
    {&CLSID_AMMultiMediaStream, u"AMMultiMediaStream", nullptr, kMultimediaStreaming, nullptr, nullptr},
    {&CLSID_AMAudioData, u"AMAudioData", nullptr, kMultimediaStreaming, nullptr, nullptr},
    {&CLSID_SystemDeviceEnum, u"System Device Enumerator", &dvdevenum::CreateSystemDeviceEnum, nullptr, nullptr,
     &dvsupport::kDeviceEnumeratorLibrary},
    {&CLSID_CaptureGraphBuilder, u"Capture Graph Builder", &dvdevenum::CreateCaptureGraphBuilder, nullptr,
     nullptr, &dvsupport::kCaptureLibrary},
    {&CLSID_DvSimulatedCamcorder, u"Microsoft DV Camera and VCR", &dvcam::CamcorderFilter::Create, nullptr,
     nullptr, &dvsupport::kDvCameraLibrary},
};

HRESULT EnterInMapper(IFilterMapper2* mapper, const PlatformClass& entry) {
    REGFILTER2 filter{};
    filter.dwVersion = 2;
    filter.dwMerit = entry.mapper->merit;
    filter.cPins2 = entry.mapper->pinCount;
    filter.rgPins2 = entry.mapper->pins;
    return mapper->RegisterFilter(*entry.clsid, entry.name, nullptr, entry.mapper->category, nullptr, &filter);
}

}  // namespace

const PlatformClass* PlatformClasses(size_t* count) {
    *count = sizeof kPlatformClasses / sizeof kPlatformClasses[0];
    return kPlatformClasses;
}

}  // namespace dvcom

// The platform's set-up: what an installed system lists in its filter mapper. Registering again
// replaces the entries; needs COM on the calling thread.
EXTERN_C HRESULT DvRegisterPlatformFilters(void) {
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    size_t count = 0;
    const dvcom::PlatformClass* classes = dvcom::PlatformClasses(&count);
    for (size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
        if (classes[i].mapper) hr = dvcom::EnterInMapper(mapper, classes[i]);
    }
    mapper->Release();
    return hr;
}
