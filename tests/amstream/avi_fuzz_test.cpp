// The AVI open path under mutated files: seeds with every structure the reader knows (OpenDML
// extension RIFFs with super and standard indexes, a type-1 file, a dvgrab OpenDML file),
// mutated where the structure lies. DV_FUZZ_ITERATIONS sets the run's length: CI runs a brief
// one, bench/avi_fuzz.sh a long one; DV_FUZZ_SEED sets its randomness.
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/dv_facts.h"
#include "tests/amstream/avi_fuzz_target.h"
#include "tests/amstream/avi_mutator.h"
#include "tests/amstream/media_files.h"
#include "platform/media/avi/avi_writer.h"
#include "tests/support/com_registry.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/media/avi_test_support.h"

namespace amstreamtest {
namespace {

namespace avitest = dvmedia::avitest;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

std::string RawFrames(int count) {
    return ReadWhole(RawDvPath()).substr(0, size_t(count) * dv::kNtsc.bytesPerFrame);
}

std::string MultiRiffSeed() {
    const std::string raw = RawFrames(4);
    const std::string path = ScratchFile("fuzz-seed-odml.avi");
    {
        avitest::FileSink sink(path);
        dvmedia::AviWriterConfig config;
        config.riffLimit = 256u << 10;
        dvmedia::AviWriter writer(sink.Sink(), config);
        if (writer.Begin({avitest::DvVideoDesc(), avitest::PcmDesc(32000, 2, 16)}, avitest::kNtscMicroSecPerFrame) != 0)
            return {};
        const std::vector<avitest::Bytes> sound = avitest::MakePcmBlocks(4, 3);
        for (int k = 0; k < 4; ++k) {
            writer.WriteChunk(0, raw.data() + size_t(k) * dv::kNtsc.bytesPerFrame, dv::kNtsc.bytesPerFrame);
            writer.WriteChunk(1, sound[k].data(), sound[k].size());
        }
        if (writer.Finish() != 0) return {};
    }
    return ReadWhole(path);
}

std::string DvgrabSeed(const std::string& name, const std::string& options) {
    const std::string raw = ScratchFile(name + ".dv");
    WriteWhole(raw, RawFrames(3));
    const std::string prefix = ScratchFile(name + "-");
    // dvgrab now and then sleeps for good at the end of its input: stopped, it is run again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::remove((prefix + "001.avi").c_str());
        if (dvtest::RunCommand("timeout -k 5 60 dvgrab -noavc -input " + dvtest::ShellQuote(raw) + " " + options + " " +
                               dvtest::ShellQuote(prefix))
                .exitCode == 0)
            break;
    }
    return ReadWhole(prefix + "001.avi");
}

TEST(AviOpenPathFuzz, MutatedFilesAreRefusedOrReadSafely) {
    ASSERT_EQ(MediaFilesProblem(), "");
    dvtest::TempDir dir;
    dvtest::ScopedComRegistry com(dir.Path());
    ASSERT_TRUE(com.Ready());
    std::vector<std::string> seeds = {MultiRiffSeed(), DvgrabSeed("fuzz-type1", "-format dv1"),
                                      DvgrabSeed("fuzz-odml", "-format dv2 -opendml")};
    const std::string scratch = ScratchFile("fuzz-input.avi");
    for (const std::string& seed : seeds) {
        ASSERT_GT(seed.size(), size_t(dv::kNtsc.bytesPerFrame));
        ASSERT_TRUE(FuzzAviOpenPath(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(), scratch));
    }
    // A few seconds in CI, sanitizers included.
    const unsigned long iterations = EnvNumber("DV_FUZZ_ITERATIONS", 60);
    AviMutator mutator(EnvNumber("DV_FUZZ_SEED", 1));
    unsigned long opened = 0;
    for (unsigned long i = 0; i < iterations; ++i) {
        const std::string input = mutator.Mutate(seeds[i % seeds.size()]);
        opened += FuzzAviOpenPath(reinterpret_cast<const uint8_t*>(input.data()), input.size(), scratch);
    }
    // Mutations that leave a file the probe accepts carry the run on into the decoders.
    EXPECT_GT(opened, iterations / 20) << "of " << iterations;
    RecordProperty("opened", static_cast<int>(opened));
}

}  // namespace
}  // namespace amstreamtest
