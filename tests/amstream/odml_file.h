// A small file with the whole OpenDML structure of a long capture: several RIFFs ('AVI ' and
// 'AVIX' extensions), super indexes, standard indexes and 'dmlh', written by the platform's
// own AVI writer with a RIFF limit of one megabyte instead of one gigabyte.
#pragma once

#include <cstdint>
#include <string>

namespace amstreamtest {

struct OdmlFile {
    std::string problem;  // empty when the file was made
    std::string path;
    uint32_t frames = 0;
    uint32_t riffs = 0;
    uint32_t firstRiffFrames = 0;  // what the main header alone counts
    std::string pictures;          // ffmpeg's BGR24 decode
    std::string sound;             // the 32 kHz s16le sound as written
};

const OdmlFile& MultiRiffOdmlFile();

}  // namespace amstreamtest
