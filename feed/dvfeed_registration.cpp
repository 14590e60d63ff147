// DvFeed's class table, its filter-mapper description and its self-registration exports.
#include "feed/dvfeed_source.h"

#include <server.h>

namespace {

const AMOVIESETUP_MEDIATYPE kVideoPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_MEDIATYPE kAudioPinTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};

// The registered pin names differ from the live pins' ("Video Out", "Audio Out").
WCHAR kVideoPinName[] = OLESTR("Video Output");
WCHAR kAudioPinName[] = OLESTR("Audio Output");
const WCHAR kDownstreamPinName[] = OLESTR("Input");

const AMOVIESETUP_PIN kPins[] = {
    {kVideoPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, kDownstreamPinName, 1, kVideoPinTypes},
    {kAudioPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, kDownstreamPinName, 1, kAudioPinTypes},
};

// Never chosen by intelligent connect: only the export plug-in creates it, by CLSID.
const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_DvFeedSource, OLESTR("DvFeed"), MERIT_DO_NOT_USE,
                                         2, kPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {OLESTR("Premiere Virtural Source Filter"), &CLSID_DvFeedSource, CDvFeedSource::CreateInstance,
     nullptr, &kFilterSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DV_MODULE_EXPORT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DV_MODULE_EXPORT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
