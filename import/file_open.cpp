#include "import/file_open.h"

#include "host/importer_selectors.h"
#include "import/dv_file_record.h"
#include "import/file_probe.h"
#include "import/module_values.h"

int32_t OpenDvFile(void** slot, const host::OpenRequestRecord& request) {
    FileFacts facts;
    const int32_t probed = ProbeDvFile(request.path, &facts);
    if (probed != host::kImportServed) return probed;

    // The whole path, terminator included, must fit; a cut path would name another file.
    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, request.path, -1, widePath, MAX_PATH) == 0) {
        return host::kImportNotDv;
    }
    DvFileRecord* record = nullptr;
    const int32_t answer = CreateFileRecord(widePath, facts, &record);
    if (answer != host::kImportServed) return answer;
    // The opened sound's true rate: its format, where the headers may say anything.
    g_audioBytesPerSecond = record->audioBytesPerSecond;
    *slot = record;
    return host::kImportServed;
}
