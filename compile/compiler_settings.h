// The compiler's three descriptive answers: who it is (start-up) and the video and audio
// format of the file it writes.
#pragma once

#include <cstdint>

#include "host/compiler_records.h"
#include "host/host_services.h"

// Fills the start-up record: AVI files with DV video, listed as "DV Cam Export".
void DescribeCompiler(host::CompilerInfoRecord* record);

// Format index 0 only: 720 x 480. Any other index leaves the record untouched and answers 1.
int32_t DescribeVideoFormat(host::VideoFormatRecord* record, int32_t index);

// Format index 0 only: 32000 Hz, written into the audioParams block, which is kept when the
// host set one and otherwise comes from the host's allocBlock. Any other index, or no block to
// be had, answers 1.
int32_t DescribeAudioFormat(const host::HostParams* hostParams, host::AudioFormatRecord* record,
                            int32_t index);
