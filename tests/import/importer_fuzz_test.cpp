// The importer's whole life with a file under mutated files: open, describe, frames and sound
// within a budget, close. Seeds: small files of every kind the importer serves or refuses
// late (type-2 with an OpenDML index, 8-bit mono and MP3 sound, a 625/50 picture), mutated
// where their structure lies. DV_FUZZ_ITERATIONS sets the run's length: CI runs a brief one,
// bench/importer_fuzz.sh a long one; DV_FUZZ_SEED sets its randomness.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/amstream/avi_mutator.h"
#include "tests/import/importer_fuzz_target.h"
#include "tests/import/peer_files.h"
#include "tests/support/com_registry.h"
#include "tests/support/peer_media.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace importtest {
namespace {

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Three frames of each kind, small enough to write afresh for every input.
std::vector<std::string> Seeds(const dvtest::TempDir& dir) {
    const std::string picture = "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 ";
    const std::string tone = "-f lavfi -i sine=frequency=1000:sample_rate=48000 -frames:v 3 -t 0.1 ";
    const std::string dv = "-c:v dvvideo -pix_fmt yuv411p ";
    const std::pair<const char*, std::string> recipes[] = {
        {"type2", picture + tone + dv + "-c:a pcm_s16le -ac 2"},
        {"u8-mono", picture + tone + dv + "-c:a pcm_u8 -ac 1"},
        {"mp3", picture + tone + dv + "-c:a libmp3lame -ac 2"},
        {"pal", "-f lavfi -i testsrc2=size=720x576:rate=25 " + tone +
                    "-c:v dvvideo -pix_fmt yuv420p -vtag dvsd -c:a pcm_s16le"},
    };
    std::vector<std::string> seeds;
    for (const auto& [name, recipe] : recipes) {
        const std::string path = dir.File(std::string(name) + ".avi");
        if (!RunShell("ffmpeg -nostdin -v error -y " + recipe + " " + dvtest::ShellQuote(path))) return {};
        seeds.push_back(ReadWhole(path));
    }
    return seeds;
}

TEST(ImporterFuzz, MutatedFilesAreRefusedOrServedSafely) {
    if (!ToolAvailable("ffmpeg")) DV_NEEDS_PEER_TOOL("ffmpeg is needed to make the seeds");
    dvtest::TempDir dir;
    dvtest::ScopedComRegistry com(dir.Path());
    ASSERT_TRUE(com.Ready());
    const std::vector<std::string> seeds = Seeds(dir);
    ASSERT_EQ(seeds.size(), 4u);
    ImporterFuzzStartup();
    const std::string scratch = dir.File("input.avi");
    int served = 0;
    for (const std::string& seed : seeds) {
        served += FuzzImporterRequests(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(), scratch);
    }
    EXPECT_EQ(served, 3) << "every seed but the 625/50 one is served";
    const unsigned long iterations = EnvNumber("DV_FUZZ_ITERATIONS", 60);
    amstreamtest::AviMutator mutator(EnvNumber("DV_FUZZ_SEED", 1));
    unsigned long opened = 0;
    for (unsigned long i = 0; i < iterations; ++i) {
        const std::string input = mutator.Mutate(seeds[i % seeds.size()]);
        opened += FuzzImporterRequests(reinterpret_cast<const uint8_t*>(input.data()), input.size(), scratch);
    }
    ImporterFuzzShutdown();
    // Mutations that leave a file the importer serves carry the run on into every request.
    EXPECT_GT(opened, iterations / 20) << "of " << iterations;
    EXPECT_EQ(ImporterFuzzLiveBlocks(), 0u) << "every host block the requests took is given back";
    RecordProperty("served", static_cast<int>(opened));
}

}  // namespace
}  // namespace importtest
