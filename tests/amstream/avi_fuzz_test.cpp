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

// Mutations aimed at the structure: the header region, chunk sizes and fourccs, index
// entries, and the file's length.
class Mutator {
public:
    explicit Mutator(unsigned long seed) : random_(static_cast<std::mt19937::result_type>(seed)) {}

    std::string Mutate(std::string file) {
        const int count = 1 + Below(4);
        for (int i = 0; i < count && !file.empty(); ++i) MutateOnce(file);
        return file;
    }

private:
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Offsets near the structure: most of them in the headers, the rest anywhere.
    size_t Offset(const std::string& file) {
        const size_t headers = std::min<size_t>(file.size(), 70000);
        return Below(4) ? size_t(Below(int(headers))) : size_t(Below(int(file.size())));
    }

    uint32_t Interesting(const std::string& file) {
        const uint32_t values[] = {0, 1, 2, 3, 4, 7, 8, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                   0xFFFFFFF8u, uint32_t(file.size()), uint32_t(file.size() - 8),
                                   uint32_t(file.size() + 1), 120000, 4096};
        return values[Below(int(sizeof values / sizeof values[0]))];
    }

    void MutateOnce(std::string& file) {
        static const char* kFourccs[] = {"RIFF", "LIST", "hdrl", "avih", "strl", "strh", "strf", "indx",
                                         "odml", "dmlh", "movi", "idx1", "AVIX", "JUNK", "ix00", "00dc"};
        switch (Below(6)) {
        case 0: {  // a bit
            const size_t at = Offset(file);
            file[at] = char(file[at] ^ (1 << Below(8)));
            break;
        }
        case 1: {  // a 32-bit field: a size, an offset, a count
            const size_t at = Offset(file) & ~size_t(3);
            if (at + 4 > file.size()) break;
            uint32_t value = Interesting(file);
            std::memcpy(&file[at], &value, 4);
            break;
        }
        case 2: {  // the size after a known fourcc
            const char* fourcc = kFourccs[Below(16)];
            const size_t at = file.find(fourcc, size_t(Below(int(std::min<size_t>(file.size(), 70000)))));
            if (at == std::string::npos || at + 8 > file.size()) break;
            uint32_t value = Below(2) ? Interesting(file) : uint32_t(Below(1 << 20));
            std::memcpy(&file[at + 4], &value, 4);
            break;
        }
        case 3: {  // one fourcc for another
            const size_t at = file.find(kFourccs[Below(16)]);
            if (at != std::string::npos) file.replace(at, 4, kFourccs[Below(16)]);
            break;
        }
        case 4:  // cut
            file.resize(Offset(file));
            break;
        default: {  // bytes inserted or removed inside the headers
            const size_t at = Offset(file);
            if (Below(2)) file.insert(at, std::string(size_t(1 + Below(16)), char(Below(256))));
            else file.erase(at, size_t(1 + Below(16)));
            break;
        }
        }
    }

    std::mt19937 random_;
};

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
    Mutator mutator(EnvNumber("DV_FUZZ_SEED", 1));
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
