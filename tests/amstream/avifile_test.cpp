// The AVIFile library on real files: the stored header fields, stream selection by type and
// occurrence, OpenDML lengths, and the refusal of truncated and corrupt files.
#include <vfw.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/amstream/media_files.h"
#include "tests/amstream/odml_file.h"

namespace amstreamtest {
namespace {

constexpr DWORD kVids = mmioFOURCC('v', 'i', 'd', 's');
constexpr DWORD kAuds = mmioFOURCC('a', 'u', 'd', 's');
constexpr DWORD kIavs = mmioFOURCC('i', 'a', 'v', 's');
constexpr DWORD kDvsd = mmioFOURCC('d', 'v', 's', 'd');

class AviFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(MediaFilesProblem(), "");
        AVIFileInit();
    }
    void TearDown() override { AVIFileExit(); }
};

// The 'strh' fields of stream `index` as the file stores them, found by the test itself.
struct StoredHeader {
    DWORD fccType = 0, fccHandler = 0, scale = 0, rate = 0, length = 0;
};
StoredHeader StoredStreamHeader(const std::string& bytes, int index) {
    size_t at = 0;
    for (int i = 0; i <= index; ++i) {
        at = bytes.find("strh", at == 0 ? 0 : at + 4);
        if (at == std::string::npos) return {};
    }
    StoredHeader h;
    std::memcpy(&h.fccType, bytes.data() + at + 8, 4);
    std::memcpy(&h.fccHandler, bytes.data() + at + 12, 4);
    std::memcpy(&h.scale, bytes.data() + at + 28, 4);
    std::memcpy(&h.rate, bytes.data() + at + 32, 4);
    std::memcpy(&h.length, bytes.data() + at + 40, 4);
    return h;
}

HRESULT OpenInfo(const std::string& path, AVIFILEINFOA* info) {
    PAVIFILE file = nullptr;
    HRESULT hr = AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr);
    if (FAILED(hr)) {
        EXPECT_EQ(file, nullptr);
        return hr;
    }
    hr = AVIFileInfoA(file, info, sizeof *info);
    AVIFileRelease(file);
    return hr;
}

HRESULT StreamInfo(const std::string& path, DWORD type, LONG occurrence, AVISTREAMINFOA* info) {
    PAVISTREAM stream = nullptr;
    HRESULT hr = AVIStreamOpenFromFileA(&stream, path.c_str(), type, occurrence, OF_READ, nullptr);
    if (FAILED(hr)) {
        EXPECT_EQ(stream, nullptr);
        return hr;
    }
    hr = AVIStreamInfoA(stream, info, sizeof *info);
    AVIStreamRelease(stream);
    return hr;
}

struct FileCase {
    const char* label;
    const MediaFile& (*file)();
    DWORD videoType;  // the type the DV stream is stored under
    DWORD streams;
};

const FileCase kFiles[] = {
    {"type-2 48 kHz", &Type2At48k, kVids, 2},
    {"type-2 32 kHz", &Type2At32k, kVids, 2},
    {"type-1", &Type1At48k, kIavs, 1},
    {"type-2 OpenDML", &Type2OpenDml, kVids, 2},
};

TEST_F(AviFileTest, FileAndStreamHeadersAreTheStoredOnes) {
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.label);
        const MediaFile& file = c.file();
        const std::string head = ReadWhole(file.path).substr(0, 1 << 16);
        AVIFILEINFOA info{};
        ASSERT_EQ(OpenInfo(file.path, &info), AVIERR_OK);
        EXPECT_EQ(info.dwStreams, c.streams);
        EXPECT_EQ(info.dwWidth, 720u);
        EXPECT_EQ(info.dwHeight, 480u);
        EXPECT_EQ(info.dwLength, DWORD(file.frames));
        EXPECT_NE(info.dwCaps & AVIFILECAPS_CANREAD, 0u);

        AVISTREAMINFOA video{};
        ASSERT_EQ(StreamInfo(file.path, c.videoType, 0, &video), AVIERR_OK);
        const StoredHeader stored = StoredStreamHeader(head, 0);
        EXPECT_EQ(video.fccType, c.videoType);
        EXPECT_EQ(video.fccHandler, kDvsd);
        EXPECT_EQ(video.fccHandler, stored.fccHandler);
        EXPECT_EQ(video.dwScale, stored.scale);
        EXPECT_EQ(video.dwRate, stored.rate);
        EXPECT_EQ(video.dwLength, stored.length);
        EXPECT_EQ(video.dwLength, DWORD(file.frames));

        if (c.streams == 2) {
            AVISTREAMINFOA audio{};
            ASSERT_EQ(StreamInfo(file.path, kAuds, 0, &audio), AVIERR_OK);
            const StoredHeader storedAudio = StoredStreamHeader(head, 1);
            EXPECT_EQ(audio.fccType, kAuds);
            EXPECT_EQ(audio.dwRate, storedAudio.rate);
            EXPECT_EQ(audio.dwScale, storedAudio.scale);
            EXPECT_EQ(audio.dwRate / audio.dwScale * audio.dwSampleSize / 4, DWORD(file.sampleRate));
        }
    }
}

TEST_F(AviFileTest, StreamsAreChosenByTypeAndOccurrence) {
    const std::string& type2 = Type2At48k().path;
    const std::string& type1 = Type1At48k().path;
    AVISTREAMINFOA info{};
    // Type 0 is any type: the streams in file order.
    ASSERT_EQ(StreamInfo(type2, 0, 0, &info), AVIERR_OK);
    EXPECT_EQ(info.fccType, kVids);
    ASSERT_EQ(StreamInfo(type2, 0, 1, &info), AVIERR_OK);
    EXPECT_EQ(info.fccType, kAuds);
    EXPECT_EQ(StreamInfo(type2, 0, 2, &info), AVIERR_NODATA);
    EXPECT_EQ(StreamInfo(type2, kVids, 1, &info), AVIERR_NODATA);
    EXPECT_EQ(StreamInfo(type2, kVids, -1, &info), AVIERR_NODATA);
    // A type-1 file's one stream is interleaved: no 'vids', no 'auds', but a first stream.
    EXPECT_EQ(StreamInfo(type1, kVids, 0, &info), AVIERR_NODATA);
    EXPECT_EQ(StreamInfo(type1, kAuds, 0, &info), AVIERR_NODATA);
    ASSERT_EQ(StreamInfo(type1, 0, 0, &info), AVIERR_OK);
    EXPECT_EQ(info.fccType, kIavs);
    EXPECT_EQ(info.fccHandler, kDvsd);
}

TEST_F(AviFileTest, HandlerKeepsItsStoredCase) {
    std::string bytes = ReadWhole(Type2At48k().path);
    const size_t strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    ASSERT_EQ(bytes.substr(strh + 12, 4), "dvsd");
    bytes.replace(strh + 12, 4, "DVSD");
    const std::string path = ScratchFile("capitals.avi");
    ASSERT_TRUE(WriteWhole(path, bytes));
    AVISTREAMINFOA info{};
    ASSERT_EQ(StreamInfo(path, kVids, 0, &info), AVIERR_OK);
    EXPECT_EQ(info.fccHandler, mmioFOURCC('D', 'V', 'S', 'D'));
}

TEST_F(AviFileTest, InfoWritesNoMoreThanTheGivenSize) {
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, Type2At48k().path.c_str(), OF_READ, nullptr), AVIERR_OK);
    unsigned char record[sizeof(AVIFILEINFOA) + 8];
    std::memset(record, 0xAB, sizeof record);
    ASSERT_EQ(AVIFileInfoA(file, reinterpret_cast<AVIFILEINFOA*>(record), 40), AVIERR_OK);
    for (size_t i = 40; i < sizeof record; ++i) ASSERT_EQ(record[i], 0xAB) << i;
    EXPECT_EQ(AVIFileInfoA(file, reinterpret_cast<AVIFILEINFOA*>(record), -1), AVIERR_BADSIZE);
    EXPECT_EQ(AVIFileInfoA(file, nullptr, sizeof(AVIFILEINFOA)), AVIERR_BADPARAM);

    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, kVids, 0), AVIERR_OK);
    AVIFileRelease(file);  // the stream keeps what it needs of the file
    unsigned char streamRecord[sizeof(AVISTREAMINFOA) + 8];
    std::memset(streamRecord, 0xAB, sizeof streamRecord);
    ASSERT_EQ(AVIStreamInfoA(stream, reinterpret_cast<AVISTREAMINFOA*>(streamRecord), sizeof(AVISTREAMINFOA)),
              AVIERR_OK);
    for (size_t i = sizeof(AVISTREAMINFOA); i < sizeof streamRecord; ++i) ASSERT_EQ(streamRecord[i], 0xAB);
    EXPECT_EQ(std::memcmp(streamRecord, "vidsdvsd", 8), 0);
    AVIStreamRelease(stream);
}

TEST(AviFileLibrary, OpensOnlyWhileStarted) {
    const std::string& path = Type2At48k().path;
    ASSERT_EQ(MediaFilesProblem(), "");
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), CO_E_NOTINITIALIZED);
    AVIFileInit();
    AVIFileInit();
    AVIFileExit();
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFileExit();
    // A file opened while the library ran stays readable; new opens are refused.
    AVIFILEINFOA info{};
    EXPECT_EQ(AVIFileInfoA(file, &info, sizeof info), AVIERR_OK);
    AVIFileRelease(file);
    PAVISTREAM stream = nullptr;
    EXPECT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), kVids, 0, OF_READ, nullptr), CO_E_NOTINITIALIZED);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(AviFileTest, OnlyReadingIsOffered) {
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenA(&file, Type2At48k().path.c_str(), OF_WRITE, nullptr), AVIERR_READONLY);
    EXPECT_EQ(AVIFileOpenA(&file, ScratchFile("new.avi").c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_READONLY);
    EXPECT_EQ(file, nullptr);
}

// OpenDML: the file's length is the whole file's frame count, not the first RIFF's.
TEST_F(AviFileTest, OpenDmlLengthCountsEveryRiff) {
    const OdmlFile& odml = MultiRiffOdmlFile();
    ASSERT_EQ(odml.problem, "");
    ASSERT_GT(odml.riffs, 1u);
    ASSERT_LT(odml.firstRiffFrames, odml.frames);
    AVIFILEINFOA info{};
    ASSERT_EQ(OpenInfo(odml.path, &info), AVIERR_OK);
    EXPECT_EQ(info.dwLength, odml.frames);
    AVISTREAMINFOA video{};
    ASSERT_EQ(StreamInfo(odml.path, kVids, 0, &video), AVIERR_OK);
    EXPECT_EQ(video.dwLength, odml.frames);
    EXPECT_EQ(video.fccHandler, kDvsd);
}

// ---- Refusals ------------------------------------------------------------------------------

std::string Patched(const std::string& bytes, size_t at, uint32_t value) {
    std::string out = bytes;
    std::memcpy(&out[at], &value, 4);
    return out;
}

size_t Find(const std::string& bytes, const char* what, size_t from = 0) {
    size_t at = bytes.find(what, from);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? 0 : at;
}

TEST_F(AviFileTest, MalformedFilesAreRefused) {
    const std::string type2 = ReadWhole(Type2At48k().path);
    const std::string odml = ReadWhole(Type2OpenDml().path);
    const size_t hdrl = Find(type2, "hdrl") - 8;
    const size_t strh = Find(type2, "strh");
    const size_t indx = Find(odml, "indx");
    struct Case {
        const char* label;
        std::string bytes;
        HRESULT expected;
    };
    const Case cases[] = {
        {"empty", "", AVIERR_BADFORMAT},
        {"not RIFF", "this is no AVI file at all, only text", AVIERR_BADFORMAT},
        {"RIFF WAVE", Patched(type2, 8, mmioFOURCC('W', 'A', 'V', 'E')), AVIERR_BADFORMAT},
        {"cut inside the RIFF header", type2.substr(0, 10), AVIERR_BADFORMAT},
        {"cut inside the header list", type2.substr(0, 300), AVIERR_FILEREAD},
        {"cut inside the frames", type2.substr(0, type2.size() / 2), AVIERR_FILEREAD},
        {"cut by one byte", type2.substr(0, type2.size() - 1), AVIERR_FILEREAD},
        {"header list larger than the RIFF", Patched(type2, hdrl + 4, 0x7FFFFFF0u), AVIERR_BADFORMAT},
        {"stream header larger than its list", Patched(type2, strh + 4, 0x00100000u), AVIERR_BADFORMAT},
        {"stream header too short", Patched(type2, strh + 4, 8), AVIERR_BADFORMAT},
        {"super index entries beyond the chunk", Patched(odml, indx + 12, 0x01000000u), AVIERR_BADFORMAT},
        {"super index entry past the end of the file",
         Patched(odml, indx + 8 + 24 + 4, 0x7FFFFFFFu), AVIERR_FILEREAD},
        {"super index entry of the wrong size", Patched(odml, indx + 8, 0x00000003u | (0u << 16)),
         AVIERR_BADFORMAT},
        // RIFF 'AVI ' holding nothing but an empty header list: no main header.
        {"an empty header list", std::string("RIFF\x10\0\0\0AVI LIST\x04\0\0\0hdrl", 24), AVIERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = ScratchFile("malformed.avi");
        ASSERT_TRUE(WriteWhole(path, c.bytes));
        PAVIFILE file = reinterpret_cast<PAVIFILE>(&file);
        EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), c.expected);
        EXPECT_EQ(file, nullptr);
        PAVISTREAM stream = nullptr;
        EXPECT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), 0, 0, OF_READ, nullptr), c.expected);
        EXPECT_EQ(stream, nullptr);
    }
}

// The frame count a header claims is bounded by the index: a patched header describes no more
// frames than the file lists, and one of 0 takes the index's count. The sound stream's length
// counts samples, not chunks, and stays as stored.
TEST_F(AviFileTest, HeaderLengthsAreBoundedByTheIndex) {
    const MediaFile& media = Type2At48k();
    const std::string type2 = ReadWhole(media.path);
    const size_t avih = Find(type2, "avih") + 8;
    const size_t videoStrh = Find(type2, "strh") + 8;
    AVISTREAMINFOA storedSound{};
    ASSERT_EQ(StreamInfo(media.path, kAuds, 0, &storedSound), AVIERR_OK);
    const std::string odml = ReadWhole(Type2OpenDml().path);
    const size_t dmlh = Find(odml, "dmlh") + 8;
    AVIFILEINFOA odmlInfo{};
    ASSERT_EQ(OpenInfo(Type2OpenDml().path, &odmlInfo), AVIERR_OK);
    struct Case {
        const char* label;
        std::string bytes;
        DWORD frames;
    };
    const uint32_t claims[] = {50000000u, 0xFFFFFFFFu, 0x80000000u, 0u};
    std::vector<Case> cases;
    for (uint32_t claim : claims) {
        cases.push_back({"type-2", Patched(Patched(type2, avih + 16, claim), videoStrh + 32, claim), DWORD(media.frames)});
        cases.push_back({"OpenDML", Patched(odml, dmlh, claim), odmlInfo.dwLength});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = ScratchFile("lying.avi");
        ASSERT_TRUE(WriteWhole(path, c.bytes));
        AVIFILEINFOA info{};
        ASSERT_EQ(OpenInfo(path, &info), AVIERR_OK);
        EXPECT_EQ(info.dwLength, c.frames);
        AVISTREAMINFOA video{};
        ASSERT_EQ(StreamInfo(path, kVids, 0, &video), AVIERR_OK);
        EXPECT_EQ(video.dwLength, c.frames);
    }
    const std::string path = ScratchFile("lying.avi");
    ASSERT_TRUE(WriteWhole(path, cases.front().bytes));
    AVISTREAMINFOA sound{};
    ASSERT_EQ(StreamInfo(path, kAuds, 0, &sound), AVIERR_OK);
    EXPECT_EQ(sound.dwLength, storedSound.dwLength);
    EXPECT_GT(sound.dwLength, DWORD(media.frames));
}

TEST_F(AviFileTest, PathsThatAreNoFileAreRefused) {
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenA(&file, ScratchFile("missing.avi").c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(AVIFileOpenA(&file, ScratchFile("").c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(AVIFileOpenA(&file, nullptr, OF_READ, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(AVIFileOpenA(nullptr, Type2At48k().path.c_str(), OF_READ, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(file, nullptr);
    const std::string folder = ScratchFile("folder.avi");
    ASSERT_TRUE(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
    EXPECT_EQ(AVIFileOpenA(&file, folder.c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
    // A FIFO nobody writes: opening it for reading would wait for a writer for good.
    const std::string fifo = ScratchFile("fifo.avi");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto opened = std::async(std::launch::async, [&] {
        PAVIFILE f = nullptr;
        return AVIFileOpenA(&f, fifo.c_str(), OF_READ, nullptr);
    });
    if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the waiting open go before failing.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        opened.wait();
        if (writer >= 0) ::close(writer);
        FAIL() << "the open of a FIFO waited for a writer";
    }
    EXPECT_EQ(opened.get(), AVIERR_FILEOPEN);
}

}  // namespace
}  // namespace amstreamtest
