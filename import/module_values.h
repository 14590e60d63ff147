// The importer's module-wide values: one set for the whole module, zero when it is loaded,
// rewritten by every probe that passes the video stream test. Only the describe-file request
// reads them; a file's own frame and audio requests read the copy kept in its DvFileRecord, so
// two open files never read each other's geometry or sound rate. Host thread only.
#pragma once

#include <cstdint>

extern int32_t g_sourceWidth;
extern int32_t g_sourceHeight;
extern int32_t g_durationUnits;
extern int32_t g_audioBytesPerSecond;
