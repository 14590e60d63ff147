#include "import/module_values.h"

int32_t g_sourceWidth = 0;
int32_t g_sourceHeight = 0;
int32_t g_durationUnits = 0;
int32_t g_audioBytesPerSecond = 0;
