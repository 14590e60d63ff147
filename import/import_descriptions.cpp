#include "import/import_descriptions.h"

#include <cstring>

#include "common/dv_facts.h"
#include "host/host_fourcc.h"
#include "host/importer_selectors.h"
#include "import/module_values.h"

namespace {

constexpr char kFormatDescription[] = "Captured by DV cam. dvsd format";
constexpr char kFormatName[] = "Dvsd";
constexpr char kFormatExtension[] = "avi";

constexpr int16_t kDescribedPixelDepth = 24;
constexpr int32_t kDescribedAudioBits = 16;

}  // namespace

void DescribeImporter(host::ImporterStartupRecord* r) {
    r->field4 = 1;
    r->field12 = 0;
    r->field16 = 0;
    r->field20 = 0;
    r->field24 = 0;
    r->field28 = 1;
    r->field32 = 0;
    r->field36 = 0;
    r->field40 = 1;
    r->field44 = 0;
    r->field48 = 1;
    r->field52 = 1;
}

void DescribeFile(host::FileDescriptionRecord* r) {
    r->field0 = 1;
    r->field1 = 1;
    r->frameWidth = dv::kNtsc.width;
    r->frameHeight = dv::kNtsc.height;
    r->pixelDepth = kDescribedPixelDepth;
    r->field14 = 0;
    r->field31 = 0;
    r->field32 = 0;
    r->timeScale = host::kImportTimeScale;
    r->timeSampleSize = host::kImportUnitsPerFrame;
    r->videoDuration = g_durationUnits;
    r->field175 = 1;
    r->field176 = 1;
    r->audioRate = g_audioBytesPerSecond / dv::kAudioBlockAlign;
    r->audioBits = kDescribedAudioBits;
    r->audioDuration = g_durationUnits;
}

int32_t DescribeFormat(int32_t index, host::FormatDescriptionRecord* r) {
    if (index != 0) return host::kImportNotDv;
    r->fileType = host::kFileTypeAvi;
    std::memcpy(r->description, kFormatDescription, sizeof kFormatDescription);
    std::memcpy(r->formatName, kFormatName, sizeof kFormatName);
    std::memcpy(r->extensions, kFormatExtension, sizeof kFormatExtension);
    return host::kImportServed;
}
