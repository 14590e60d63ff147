#include "tests/amstream/odml_file.h"

#include <unistd.h>

#include <cstdio>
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

OdmlFile Make(const std::string& path) {
    OdmlFile made;
    made.path = path;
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

// The facts that the file's bytes do not show at a glance, kept next to it.
std::string FactsOf(const OdmlFile& file) {
    return std::to_string(file.frames) + " " + std::to_string(file.riffs) + " " + std::to_string(file.firstRiffFrames);
}

// The file and ffmpeg's decode of it as an earlier test process of the build left them.
bool ReadCached(const std::string& path, OdmlFile* file) {
    const std::string facts = ReadWhole(path + ".facts");
    if (std::sscanf(facts.c_str(), "%u %u %u", &file->frames, &file->riffs, &file->firstRiffFrames) != 3) return false;
    file->path = path;
    file->pictures = ReadWhole(path + ".bgr");
    file->sound = ReadWhole(path + ".pcm");
    return file->frames == uint32_t(kFrames) && file->pictures.size() == size_t(kFrames) * kFrameBytes &&
           !file->sound.empty();
}

OdmlFile MakeOnce() {
    const std::string path = CachedFile("odml-multi-riff.avi");
    OdmlFile cached;
    if (ReadCached(path, &cached)) return cached;
    // Made under a name of this process's own, then put in place whole: a process that finds
    // the facts finds the files they describe.
    const std::string mine = CachedFile("odml-multi-riff." + std::to_string(getpid()) + ".avi");
    OdmlFile made = Make(mine);
    if (!made.problem.empty()) return made;
    WriteWhole(mine + ".pcm", made.sound);
    WriteWhole(mine + ".facts", FactsOf(made));
    for (const char* suffix : {"", ".bgr", ".pcm", ".facts"}) {
        if (std::rename((mine + suffix).c_str(), (path + suffix).c_str()) != 0) {
            made.problem = "cannot keep " + path + suffix;
            return made;
        }
    }
    made.path = path;
    return made;
}

}  // namespace

const OdmlFile& MultiRiffOdmlFile() {
    static const OdmlFile* file = new OdmlFile(MakeOnce());
    return *file;
}

}  // namespace amstreamtest
