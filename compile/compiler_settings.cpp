#include "compile/compiler_settings.h"

#include <windows.h>

#include "common/dv_facts.h"
#include "compile/compile_results.h"
#include "host/host_fourcc.h"

namespace {

constexpr int32_t kFrameWidth = dv::kNtsc.width;
constexpr int32_t kFrameHeight = dv::kNtsc.height;
constexpr int32_t kAudioSampleRate = dv::kExportSampleRate;  // the rate DvFeed's audio stream declares
constexpr int32_t kAudioParamsBytes = 8;

host::AllocBlockFn HostAllocBlock(const host::HostParams* hostParams) {
    if (!hostParams || !hostParams->hostFuncs || !hostParams->hostFuncs->memoryFuncs) return nullptr;
    return hostParams->hostFuncs->memoryFuncs->allocBlock;
}

}  // namespace

void DescribeCompiler(host::CompilerInfoRecord* record) {
    record->typeCode = host::kFileTypeAvi;
    record->subtypeCode = host::kVideoCodeDvsd;
    record->field12 = 0;
    record->field16 = 1;
    record->field20 = 1;
    record->field24 = 0;
    record->field28 = 0;
    record->field36 = 0;
    wsprintfA(record->displayName, "%s", "DV Cam Export");
    record->field296 = 2;
}

int32_t DescribeVideoFormat(host::VideoFormatRecord* record, int32_t index) {
    if (index != 0 || !record) return kCompileRefused;
    record->formatCode = host::kFormatCodeRaw;
    wsprintfA(record->formatName, "%s", "DVSD Format");
    record->field265 = 16;
    record->frameWidth = kFrameWidth;
    record->frameHeight = kFrameHeight;
    record->field285 = kFrameWidth;
    record->field289 = kFrameHeight;
    record->field294 = 1;
    record->field298 = 0;
    return kCompileServed;
}

int32_t DescribeAudioFormat(const host::HostParams* hostParams, host::AudioFormatRecord* record,
                            int32_t index) {
    if (index != 0 || !record) return kCompileRefused;
    record->formatCode = host::kFormatCodeRaw;
    if (!record->audioParams) {
        host::AllocBlockFn allocBlock = HostAllocBlock(hostParams);
        if (!allocBlock) return kCompileRefused;
        record->audioParams = static_cast<int32_t*>(allocBlock(kAudioParamsBytes));
        if (!record->audioParams) return kCompileRefused;
    }
    record->audioParams[0] = 8;
    record->audioParams[1] = kAudioSampleRate;
    return kCompileServed;
}
