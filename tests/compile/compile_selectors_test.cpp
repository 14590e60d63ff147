// DvCompile's entry point as the host calls it: the loaded module, record by record, byte by
// byte. Each record starts filled with a marker so a write outside the listed fields shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/compile/fake_host.h"
#include "host/compiler_records.h"
#include "host/compiler_selectors.h"

namespace {

constexpr uint8_t kMarker = 0xA5;

class CompileEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryA(DV_TEST_PLUGIN_DIR "/DvCompile.prm");
        if (module_) {
            entry_ = reinterpret_cast<host::CompileEntryFn>(GetProcAddress(module_, "xCompileEntry"));
        }
    }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
        entry_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(entry_, nullptr) << "DvCompile.prm or its xCompileEntry is missing"; }

    int32_t Call(uint32_t selector, void* record, int32_t index = 0) {
        return entry_(selector, host_.Params(), record, index);
    }

    // `bytes` with little-endian `value` at `offset`.
    static void Put32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) (*bytes)[offset + size_t(i)] = uint8_t(value >> (8 * i));
    }
    static void PutText(std::vector<uint8_t>* bytes, size_t offset, const char* text) {
        std::memcpy(bytes->data() + offset, text, std::strlen(text) + 1);
    }

    static HMODULE module_;
    static host::CompileEntryFn entry_;
    FakeHost host_;
};

HMODULE CompileEntry::module_ = nullptr;
host::CompileEntryFn CompileEntry::entry_ = nullptr;

TEST_F(CompileEntry, StartupWritesTheTenFieldsAndNothingElse) {
    std::vector<uint8_t> record(sizeof(host::CompilerInfoRecord) + 64, kMarker);
    std::vector<uint8_t> expected = record;
    Put32(&expected, 4, 0x41564956);
    Put32(&expected, 8, 0x64767364);
    Put32(&expected, 12, 0);
    Put32(&expected, 16, 1);
    Put32(&expected, 20, 1);
    Put32(&expected, 24, 0);
    Put32(&expected, 28, 0);
    Put32(&expected, 36, 0);
    PutText(&expected, 40, "DV Cam Export");
    Put32(&expected, 296, 2);

    EXPECT_EQ(Call(host::selStartup, record.data()), 0);
    EXPECT_EQ(record, expected) << "offsets 0 and 32 and everything unlisted keep the host's bytes";
    EXPECT_EQ(Call(host::selShutdown, nullptr), 0);
}

TEST_F(CompileEntry, CodesLieInMemoryAsTheHostReadsThem) {
    host::CompilerInfoRecord info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(Call(host::selStartup, &info), 0);
    Call(host::selShutdown, nullptr);
    host::VideoFormatRecord video;
    std::memset(&video, 0, sizeof video);
    ASSERT_EQ(Call(host::selVideoFormat, &video, 0), 0);

    const auto* raw = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(std::vector<uint8_t>(raw + 4, raw + 8), (std::vector<uint8_t>{0x56, 0x49, 0x56, 0x41}));
    EXPECT_EQ(std::vector<uint8_t>(raw + 8, raw + 12), (std::vector<uint8_t>{0x64, 0x73, 0x76, 0x64}));
    const auto* v = reinterpret_cast<const uint8_t*>(&video);
    EXPECT_EQ(std::vector<uint8_t>(v + 4, v + 8), (std::vector<uint8_t>{0x20, 0x57, 0x41, 0x52}));
}

TEST_F(CompileEntry, VideoFormatZeroWritesItsFieldsAndKeepsTheRest) {
    std::vector<uint8_t> record(sizeof(host::VideoFormatRecord) + 64, kMarker);
    std::vector<uint8_t> expected = record;
    Put32(&expected, 4, 0x52415720);
    PutText(&expected, 8, "DVSD Format");
    Put32(&expected, 265, 16);
    Put32(&expected, 277, 720);
    Put32(&expected, 281, 480);
    Put32(&expected, 285, 720);
    Put32(&expected, 289, 480);
    expected[294] = 1;
    expected[298] = 0;

    EXPECT_EQ(Call(host::selVideoFormat, record.data(), 0), 0);
    EXPECT_EQ(record, expected) << "269, 273, 293 and 295 to 297 keep the host's bytes";
}

TEST_F(CompileEntry, AudioFormatZeroAsksForAParameterBlockWhenThereIsNone) {
    host::AudioFormatRecord record;
    std::memset(&record, 0, sizeof record);
    EXPECT_EQ(Call(host::selAudioFormat, &record, 0), 0);
    EXPECT_EQ(record.formatCode, 0x52415720u);
    EXPECT_EQ(host_.allocSizes, std::vector<int32_t>{8});
    int32_t* params = record.audioParams;
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params[0], 8);
    EXPECT_EQ(params[1], 32000);
}

TEST_F(CompileEntry, AudioFormatReusesTheHostsBlock) {
    int32_t block[2] = {-1, -1};
    host::AudioFormatRecord record;
    std::memset(&record, 0, sizeof record);
    record.audioParams = block;
    EXPECT_EQ(Call(host::selAudioFormat, &record, 0), 0);
    EXPECT_TRUE(host_.allocSizes.empty()) << "no new block while the host set one";
    int32_t* params = record.audioParams;
    EXPECT_EQ(params, block);
    EXPECT_EQ(block[0], 8);
    EXPECT_EQ(block[1], 32000);
}

TEST_F(CompileEntry, AudioFormatWithoutHostMemoryAnswersOneAndWritesNoBlock) {
    host_.noMemory = true;
    host::AudioFormatRecord record;
    std::memset(&record, 0, sizeof record);
    EXPECT_EQ(Call(host::selAudioFormat, &record, 0), 1);
    int32_t* params = record.audioParams;
    EXPECT_EQ(params, nullptr);
}

struct UntouchedCase {
    const char* name;
    uint32_t selector;
    int32_t index;
    int32_t result;
};

class CompileEntryLeavesRecord : public CompileEntry, public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(CompileEntryLeavesRecord, ByteIdentical) {
    const UntouchedCase& c = GetParam();
    std::vector<uint8_t> record(1024, kMarker);
    const std::vector<uint8_t> before = record;
    EXPECT_EQ(Call(c.selector, record.data(), c.index), c.result);
    EXPECT_EQ(record, before);
    EXPECT_TRUE(host_.allocSizes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, CompileEntryLeavesRecord,
    ::testing::Values(UntouchedCase{"VideoIndexOne", host::selVideoFormat, 1, 1},
                      UntouchedCase{"VideoIndexMinusOne", host::selVideoFormat, -1, 1},
                      // Answered like the video query, so the host stops asking.
                      UntouchedCase{"AudioIndexOne", host::selAudioFormat, 1, 1},
                      UntouchedCase{"Selector4", 4, 0, 0},
                      UntouchedCase{"Selector5", 5, 0, 0},
                      UntouchedCase{"Selector7", 7, 0, 0},
                      UntouchedCase{"Selector9", 9, 0, 0},
                      UntouchedCase{"SelectorAllOnes", 0xFFFFFFFFu, 0, 0}),
    [](const ::testing::TestParamInfo<UntouchedCase>& info) { return std::string(info.param.name); });

TEST_F(CompileEntry, MissingRecordsAreRefused) {
    EXPECT_EQ(Call(host::selStartup, nullptr), 1);
    EXPECT_EQ(Call(host::selVideoFormat, nullptr, 0), 1);
    EXPECT_EQ(Call(host::selAudioFormat, nullptr, 0), 1);
    EXPECT_EQ(Call(host::selCompile, nullptr), 1);
}

TEST_F(CompileEntry, CompileWithoutHostServicesIsRefusedBeforeAnyWork) {
    host::CompileRecord record = host_.MakeCompileRecord("never-written.avi", 0, 3);
    EXPECT_EQ(entry_(host::selCompile, nullptr, &record, 0), 1);
    EXPECT_TRUE(host_.pictureFrames.empty());
}

}  // namespace
