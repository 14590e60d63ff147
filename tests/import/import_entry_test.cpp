// DvImport's entry point as the host calls it: the fixed answers, the records it writes byte
// by byte, the refusals of the open request with their codes, and the handles it accepts.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/importer_records.h"
#include "host/importer_selectors.h"
#include "tests/import/loaded_importer.h"
#include "tests/import/peer_files.h"
#include "tests/support/temp_dir.h"

namespace importtest {
namespace {

// Fills a buffer before a call. A byte the importer does not write still reads 0xA5 afterwards, so
// comparing the whole buffer also finds a stray write between fields or past the end.
constexpr uint8_t kMarker = 0xA5;

// Lays the value down lowest byte first at a plain byte offset, so an expected record does not
// depend on the struct that declares it: 720 becomes D0 02 00 00. The offset is not checked; the
// caller keeps all four bytes inside the vector.
void Put32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[offset + size_t(i)] = uint8_t(value >> (8 * i));
}
void Put16(std::vector<uint8_t>* bytes, size_t offset, uint16_t value) {
    (*bytes)[offset] = uint8_t(value);
    (*bytes)[offset + 1] = uint8_t(value >> 8);
}
// The terminating zero is copied too: "avi" at 300 fills 300 to 303. The importer must leave the
// rest of the text field as it was, because those bytes stay markers in the expected record.
void PutText(std::vector<uint8_t>* bytes, size_t offset, const char* text) {
    std::memcpy(bytes->data() + offset, text, std::strlen(text) + 1);
}

// Gives each test a started importer. GoogleTest runs TearDown even after a fatal failure in
// SetUp, so Shutdown is then called without a successful Startup before it.
class ImportEntry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(importer_.Ok()) << "DvImport.prm or its xImportEntry is missing";
        ASSERT_EQ(importer_.Startup(), 0);
    }
    void TearDown() override { importer_.Shutdown(); }
    LoadedImporter importer_;
};

TEST_F(ImportEntry, StartupWritesItsFieldsAndNothingElse) {
    // The 32 extra bytes catch a write past the end of the record.
    std::vector<uint8_t> record(sizeof(host::ImporterStartupRecord) + 32, kMarker);
    std::vector<uint8_t> expected = record;
    Put32(&expected, 4, 1);
    for (size_t at : {12, 16, 20, 24, 32, 36, 44}) Put32(&expected, at, 0);
    for (size_t at : {28, 40, 48, 52}) Put32(&expected, at, 1);
    EXPECT_EQ(importer_.Call(host::selImportStartup, record.data(), nullptr), 0);
    EXPECT_EQ(record, expected) << "offsets 0 and 8 and everything past 56 keep the host's bytes";
    importer_.Shutdown();  // the start-up above opened a second apartment level
}

TEST_F(ImportEntry, SelectorsWithoutWorkGiveTheirFixedAnswersAndTouchNothing) {
    struct Case {
        uint32_t selector;
        int32_t answer;
    };
    // The last two selectors have the top bit set, so they would turn negative in a signed
    // comparison; they get 0 like the other requests that have no work.
    const Case cases[] = {{15, 1}, {16, 1}, {9, 0},  {2, 0},  {3, 0},          {10, 0},
                          {11, 0}, {12, 0}, {13, 0}, {17, 0}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> third(512, kMarker), fourth(512, kMarker);
        EXPECT_EQ(importer_.Call(c.selector, third.data(), fourth.data()), c.answer) << c.selector;
        EXPECT_EQ(third, std::vector<uint8_t>(512, kMarker)) << c.selector;
        EXPECT_EQ(fourth, std::vector<uint8_t>(512, kMarker)) << c.selector;
    }
}

TEST_F(ImportEntry, TheOneFormatIsDescribedAtIndexZeroOnly) {
    std::vector<uint8_t> record(600, kMarker);
    std::vector<uint8_t> expected = record;
    Put32(&expected, 0, 0x41564956);
    PutText(&expected, 12, "Captured by DV cam. dvsd format");
    PutText(&expected, 268, "Dvsd");
    PutText(&expected, 300, "avi");
    // The index itself travels in the pointer argument and is not an address, so index 0 arrives
    // as a null pointer and must still be answered.
    EXPECT_EQ(importer_.Call(host::selImportDescribeFormat, reinterpret_cast<void*>(0), record.data()), 0);
    EXPECT_EQ(record, expected);
    for (intptr_t index : {1, 2, -1}) {
        std::vector<uint8_t> untouched(600, kMarker);
        EXPECT_EQ(importer_.Call(host::selImportDescribeFormat, reinterpret_cast<void*>(index), untouched.data()), 301);
        EXPECT_EQ(untouched, std::vector<uint8_t>(600, kMarker)) << index;
    }
}

TEST(ImportFreshModule, DescribingBeforeAnyOpenGivesZerosButTheFixedGeometry) {
    // The description belongs to the module, not to a handle. A copy shared with other tests could
    // still hold the values of the last file they opened, so this test needs one of its own.
    LoadedImporter fresh(/*privateCopy=*/true);
    ASSERT_TRUE(fresh.Ok());
    ASSERT_EQ(fresh.Startup(), 0);
    std::vector<uint8_t> record(400, kMarker);
    std::vector<uint8_t> expected = record;
    expected[0] = 1;
    expected[1] = 1;
    Put32(&expected, 2, 720);
    Put32(&expected, 6, 480);
    // The fields are packed without alignment. The four bytes at 6 end at 9 and the next field
    // starts at 12, so 10 and 11 must keep the marker, as must 174 further down.
    Put16(&expected, 12, 24);
    Put32(&expected, 14, 0);
    expected[31] = 0;
    expected[32] = 0;
    // The frame rate as a fraction: 2997 / 100 = 29.97 frames a second.
    Put32(&expected, 162, 2997);
    Put32(&expected, 166, 100);
    Put32(&expected, 170, 0);
    expected[175] = 1;
    expected[176] = 1;
    Put32(&expected, 310, 0);
    Put32(&expected, 314, 16);
    Put32(&expected, 318, 0);
    EXPECT_EQ(fresh.Call(host::selImportDescribeFile, nullptr, record.data()), 0);
    EXPECT_EQ(record, expected);
    fresh.Shutdown();
}

class ImportRefusals : public ImportEntry {
protected:
    void SetUp() override {
        // The base set-up goes first, so that the Shutdown in TearDown has its Startup even if the
        // check for the peer files ends the test here.
        ImportEntry::SetUp();
        DV_NEEDS_PEER_FILES();
    }
};

TEST_F(ImportRefusals, FilesTheImporterCannotUseAreRefusedWithTheirCodes) {
    struct Case {
        const char* file;
        int32_t answer;
    };
    // The answer 2 means that the DV video was found but no sound could be used; whatever fails
    // before that gets 301.
    const Case cases[] = {
        {"mjpeg", 301},            // another codec's handler
        {"capital-handler", 301},  // "DVSD": the handler is compared exactly
        {"no-sound", 2},           // a DV video stream and no sound stream
        {"sound-unknown", 2},      // a sound stream no converter turns into 16-bit stereo
        {"not-avi", 301},
        {"raw-dv", 301},           // DV frames, but no AVI around them
        {"truncated-header", 301},
        {"corrupt-riff", 301},
        {"no-such-file", 301},
    };
    for (const Case& c : cases) {
        // A pattern rather than null, because a null found afterwards could not tell an untouched
        // slot from one the importer had cleared.
        void* const kUnwritten = reinterpret_cast<void*>(0x5A5A5A5A);
        void* handle = nullptr;
        EXPECT_EQ(importer_.Open(PeerPath(c.file), &handle, kUnwritten), c.answer) << c.file;
        EXPECT_EQ(handle, kUnwritten) << c.file << ": a refused file leaves the slot as it was";
    }
}

TEST_F(ImportRefusals, ARefusalForWantOfSoundStillSetsTheDurationAndTheDefaultRate) {
    void* handle = nullptr;
    ASSERT_EQ(importer_.Open(PeerPath("no-sound"), &handle), 2);
    const host::FileDescriptionRecord d = importer_.Describe();
    EXPECT_EQ(int32_t(d.videoDuration), 6 * 100);  // 0.2 s: six frames
    EXPECT_EQ(int32_t(d.audioRate), 32000);
}

TEST_F(ImportRefusals, APathWhoseWideFormDoesNotFitIsRefusedBeforeAnythingIsMade) {
    dvtest::TempDir dir;
    // Each pass adds 61 characters until the folder has at least 270, more than the 260 of
    // MAX_PATH. Each name stays at 60 characters, so the file system can still create the folders.
    std::string folder = dir.Path();
    while (folder.size() < 270) folder += "/" + std::string(60, 'd');
    std::filesystem::create_directories(folder);
    const std::string longPath = folder + "/file.avi";
    // Other tests open this same file with answer 0, so only the length of the path can cause the
    // refusal.
    std::filesystem::copy_file(PeerPath("ffmpeg-48k"), longPath);
    void* const kUnwritten = reinterpret_cast<void*>(0x5A5A5A5A);
    void* handle = nullptr;
    EXPECT_EQ(importer_.Open(longPath, &handle, kUnwritten), 301);
    EXPECT_EQ(handle, kUnwritten);
}

// Without the start-up request the host's thread has no apartment: the multimedia stream
// cannot be made, and the open must say so rather than answer 0 with no handle.
TEST(ImportWithoutApartment, AnOpenThatCannotBuildItsStreamAnswers301AndStoresNothing) {
    DV_NEEDS_PEER_FILES();
    // Startup is left out on purpose. The test relies on earlier tests having matched every
    // Startup with a Shutdown: a level left open on this thread would still provide an apartment,
    // and the open could succeed.
    LoadedImporter importer;
    ASSERT_TRUE(importer.Ok());
    void* const kUnwritten = reinterpret_cast<void*>(0x5A5A5A5A);
    void* handle = nullptr;
    EXPECT_EQ(importer.Open(PeerPath("ffmpeg-48k"), &handle, kUnwritten), 301);
    EXPECT_EQ(handle, kUnwritten);
}

TEST_F(ImportRefusals, HandlesTheModuleDidNotMakeOrHasClosedAreLeftAlone) {
    void* handle = nullptr;
    ASSERT_EQ(importer_.Open(PeerPath("ffmpeg-48k"), &handle), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(importer_.Close(handle), 0);
    EXPECT_EQ(importer_.Close(handle), 0) << "a repeated close is harmless";

    uint8_t notARecord[64];
    std::memset(notARecord, kMarker, sizeof notARecord);
    // Three kinds of stranger: a handle already closed, readable memory that the module never
    // handed out, and null. Each request must leave its buffer full of markers, and a close still
    // answers 0.
    for (void* stranger : {handle, static_cast<void*>(notARecord), static_cast<void*>(nullptr)}) {
        const std::vector<uint8_t> frame = importer_.Frame(stranger, 0, 720, 480, 0, kMarker);
        EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), kMarker));
        const std::vector<uint8_t> sound = importer_.Audio(stranger, 0, 4000, kMarker);
        EXPECT_EQ(sound, std::vector<uint8_t>(sound.size(), kMarker));
        EXPECT_EQ(importer_.Close(stranger), 0);
    }
    for (uint8_t b : notARecord) ASSERT_EQ(b, kMarker) << "nothing is written through a stranger's handle";
    EXPECT_EQ(importer_.LiveHostBlocks(), 0);
}

}  // namespace
}  // namespace importtest
