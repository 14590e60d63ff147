// The stand-in module's class table: the platform's class identifiers, so that registering
// this module in a private Wine prefix puts the stand-ins where DvCompile looks for the real
// components. No filter-mapper entries: nothing but DvCompile's creation by CLSID finds them.
#include <server.h>

#include "tests/wine/standin_filters.h"

CFactoryTemplate g_Templates[] = {
    {OLESTR("DV Video Encoder (recording stand-in)"), &CLSID_DVVideoEnc, standins::CreateEncoder,
     nullptr, nullptr},
    {OLESTR("AVI Mux (recording stand-in)"), &CLSID_AviDest, standins::CreateMultiplexer, nullptr,
     nullptr},
    {OLESTR("File writer (recording stand-in)"), &CLSID_FileWriter, standins::CreateFileWriter,
     nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
