// A file that passes every header check but whose pictures cannot be decoded: it opens, and a
// frame request answers as ever and delivers the newly created surface as it was made (the
// platform's surfaces start black), never a picture of another request or the host's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/import/loaded_importer.h"
#include "tests/import/peer_files.h"
#include "tests/support/temp_dir.h"

namespace importtest {
namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// `from` with every video chunk's bytes (the "00dc" chunks of the 'movi' list) set to 0xFF:
// the headers and the index stay as they were. False when the file has no such chunk.
bool WithUndecodablePictures(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t movi = 0;
    for (size_t i = 12; i + 4 <= bytes.size() && !movi; ++i) {
        if (std::memcmp(&bytes[i], "movi", 4) == 0 && std::memcmp(&bytes[i - 8], "LIST", 4) == 0) movi = i;
    }
    if (!movi) return false;
    const size_t end = std::min(bytes.size(), movi + Word(bytes, movi - 4));
    int chunks = 0;
    for (size_t at = movi + 4; at + 8 <= end;) {
        const size_t size = Word(bytes, at + 4);
        if (at + 8 + size > end) break;
        if (std::memcmp(&bytes[at], "00dc", 4) == 0) {
            std::memset(&bytes[at + 8], 0xFF, size);
            ++chunks;
        }
        at += 8 + size + (size & 1);
    }
    std::ofstream out(to, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return chunks > 0 && bool(out);
}

TEST(ImportUndecodable, AFrameThatCannotBeDecodedDeliversTheNewSurface) {
    DV_NEEDS_PEER_FILES();
    dvtest::TempDir dir;
    const std::string path = dir.File("undecodable.avi");
    ASSERT_TRUE(WithUndecodablePictures(PeerPath("ffmpeg-48k"), path));
    LoadedImporter importer;
    ASSERT_TRUE(importer.Ok());
    ASSERT_EQ(importer.Startup(), 0);
    void* file = nullptr;
    ASSERT_EQ(importer.Open(path, &file), 0) << "the headers are those of a good file";
    for (int32_t position : {0, 500}) {
        SCOPED_TRACE(position);
        const int32_t rowBytes = 4 * 360 + 12;
        const std::vector<uint8_t> delivered = importer.Frame(file, position, 360, 240, rowBytes, 0xA5);
        for (int32_t row = 0; row < 240; ++row) {
            const uint8_t* r = &delivered[size_t(row) * rowBytes];
            for (int32_t i = 0; i < 4 * 360; ++i) ASSERT_EQ(r[i], 0) << "row " << row << " byte " << i;
            for (int32_t i = 4 * 360; i < rowBytes; ++i) ASSERT_EQ(r[i], 0xA5) << "row " << row << " gap " << i;
        }
    }
    EXPECT_EQ(importer.Close(file), 0);
    EXPECT_EQ(importer.Shutdown(), 0);
}

}  // namespace
}  // namespace importtest
