// The demo's last step: the exported file imported back through the importer, each picture and
// the sound compared with what the timeline rendered for it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/dvhost/cli/json_value.h"
#include "tools/dvhost/timeline/timeline_sources.h"

struct ImportBackCheck {
    bool ran = false;
    std::string failure;        // why the import could not be made
    int32_t openAnswer = -1;
    int32_t framesCompared = 0;
    int32_t describedFrames = 0;
    int32_t describedRate = 0;
    double meanPsnr = 0;        // dB over all compared frames
    double worstPsnr = 0;
    int32_t worstFrame = -1;
    int32_t framesOutOfPlace = 0;  // imported frames closer to a neighbour's rendered picture
    int64_t soundBytes = 0;     // imported
    int64_t soundBytesRendered = 0;
    int64_t soundBytesDiffering = 0;
    int32_t maxSampleDifference = 0;

    // Every picture in its place and within DV's loss (PSNR above 25 dB), the sound exact.
    bool Ok() const;
    JsonValue ToJson() const;
};

ImportBackCheck ImportBack(const std::string& pluginFolder, const std::string& path, int32_t frames,
                           PictureSource* picture, SoundSource* sound);
