// The entry probe: a COM server module linked as DvFeed is (the base classes' class table and
// entry points), whose one class has an init routine. The routine reports each call to the
// program that loaded it, with whether the module's static objects were alive then.
#include <windows.h>

#include "baseclasses/factory_template.h"

namespace {

bool g_staticsAlive = false;

struct StaticObject {
    StaticObject() { g_staticsAlive = true; }
    ~StaticObject() { g_staticsAlive = false; }
} g_static;

const CLSID CLSID_EntryProbe = {0x6b1f3a52, 0x0c4e, 0x4d7a, {0x9e, 0x21, 0x5a, 0x77, 0x0d, 0x3c, 0x84, 0x16}};

void CALLBACK ReportEntry(BOOL loading, const CLSID*) {
    typedef void (*Report)(BOOL, BOOL);
    const FARPROC found = GetProcAddress(GetModuleHandleA(nullptr), "DvProbeEntryRan");
    const Report report = reinterpret_cast<Report>(reinterpret_cast<void*>(found));
    if (report) report(loading, g_staticsAlive);
}

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"Entry probe", &CLSID_EntryProbe, nullptr, ReportEntry, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
