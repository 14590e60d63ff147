#include "tests/amstream/odml_file.h"

#include <cstring>

#include "tests/amstream/media_files.h"
#include "platform/media/avi/avi_writer.h"
#include "tests/support/run_command.h"
#include "tests/media/avi_test_support.h"

namespace amstreamtest {
namespace {

using dvmedia::AviWriter;
using dvmedia::AviWriterConfig;
namespace avitest = dvmedia::avitest;

constexpr int kFrames = 40;

OdmlFile Make() {
    OdmlFile made;
    made.path = ScratchFile("odml-multi-riff.avi");
    std::vector<avitest::Bytes> frames = avitest::MakeDvFrames(kFrames, ScratchFile(""), &made.problem);
    if (frames.size() != size_t(kFrames)) {
        if (made.problem.empty()) made.problem = "no DV frames";
        return made;
    }
    const std::vector<avitest::Bytes> sound = avitest::MakePcmBlocks(kFrames, 7);
    {
        avitest::FileSink sink(made.path);
        AviWriterConfig config;
        config.riffLimit = 1u << 20;
        AviWriter writer(sink.Sink(), config);
        if (writer.Begin({avitest::DvVideoDesc(), avitest::PcmDesc(32000, 2, 16)}, avitest::kNtscMicroSecPerFrame) != 0) {
            made.problem = "AviWriter::Begin";
            return made;
        }
        for (int k = 0; k < kFrames; ++k) {
            if (writer.WriteChunk(0, frames[k].data(), frames[k].size()) != 0 ||
                writer.WriteChunk(1, sound[k].data(), sound[k].size()) != 0) {
                made.problem = "AviWriter::WriteChunk";
                return made;
            }
            made.sound.append(sound[k].begin(), sound[k].end());
        }
        if (writer.Finish() != 0) {
            made.problem = "AviWriter::Finish";
            return made;
        }
        made.riffs = writer.RiffCount();
    }
    made.frames = kFrames;
    const std::string bytes = ReadWhole(made.path);
    const size_t avih = bytes.find("avih");
    if (avih == std::string::npos) {
        made.problem = "no avih";
        return made;
    }
    std::memcpy(&made.firstRiffFrames, bytes.data() + avih + 8 + 16, 4);
    const std::string pictures = made.path + ".bgr";
    dvtest::CommandResult run = dvtest::RunCommand("ffmpeg -v error -y -i " + dvtest::ShellQuote(made.path) +
                                                   " -map 0:v -f rawvideo -pix_fmt bgr24 " +
                                                   dvtest::ShellQuote(pictures));
    if (run.exitCode != 0) {
        made.problem = "ffmpeg: " + run.err;
        return made;
    }
    made.pictures = ReadWhole(pictures);
    return made;
}

}  // namespace

const OdmlFile& MultiRiffOdmlFile() {
    static const OdmlFile* file = new OdmlFile(Make());
    return *file;
}

}  // namespace amstreamtest
