// DvImport's single export: the host sends start-up first and shutdown last, all on its own
// thread, one request at a time. COM is initialised on that thread between the two; every
// file's multimedia stream and DirectDraw object live in that apartment.
#include <objbase.h>

#include <cstdint>

#include "host/host_services.h"
#include "host/importer_records.h"
#include "host/importer_selectors.h"
#include "host/plugin_export.h"
#include "import/audio_import.h"
#include "import/dv_file_record.h"
#include "import/file_open.h"
#include "import/frame_import.h"
#include "import/import_descriptions.h"

DV_PLUGIN_EXPORT int32_t xImportEntry(uint32_t selector, host::HostParams* hostParams,
                                      void* third, void* fourth) {
    switch (selector) {
    case host::selImportStartup:
        CoInitialize(nullptr);  // an apartment already open on this thread serves as well
        if (third) DescribeImporter(static_cast<host::ImporterStartupRecord*>(third));
        return host::kImportServed;
    case host::selImportShutdown:
        CoUninitialize();
        return host::kImportServed;
    case host::selImportDescribeFile:
        if (fourth) DescribeFile(static_cast<host::FileDescriptionRecord*>(fourth));
        return host::kImportServed;
    case host::selImportFrame: {
        const DvFileRecord* file = FindFileRecord(third);
        if (file && fourth) ImportFrame(*file, *static_cast<const host::FrameRequestRecord*>(fourth));
        return host::kImportServed;
    }
    case host::selImportAudio: {
        const DvFileRecord* file = FindFileRecord(third);
        if (file && fourth) {
            ImportAudio(file->multiMediaStream, file->audioBytesPerSecond,
                        ImporterMemoryServices(hostParams),
                        *static_cast<const host::AudioRequestRecord*>(fourth));
        }
        return host::kImportServed;
    }
    case host::selImportOpen:
        if (!third || !fourth) return host::kImportNotDv;
        return OpenDvFile(static_cast<void**>(third), *static_cast<const host::OpenRequestRecord*>(fourth));
    case host::selImportClose:
        if (third) CloseFileRecord(*static_cast<void* const*>(third));
        return host::kImportServed;
    case host::selImportDescribeFormat:
        if (!fourth) return host::kImportNotDv;
        return DescribeFormat(int32_t(reinterpret_cast<intptr_t>(third)),
                              static_cast<host::FormatDescriptionRecord*>(fourth));
    case host::selImportQuery15:
    case host::selImportQuery16:
        return host::kImportFixedAnswer;
    default:
        return host::kImportServed;  // selectors this plug-in has no use for
    }
}
