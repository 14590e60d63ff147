// The property lists and the importer resource, byte for byte as the host reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/importer_resource.h"
#include "host/plugin_property_lists.h"

namespace {

template <size_t N>
std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& a) {
    return std::vector<uint8_t>(a.begin(), a.end());
}

// Written out by hand: codes are little-endian integers, so "8BIM" reads "MIB8" in memory.
const std::vector<uint8_t> kExpectedCompile = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // 1, version 0, 6 properties
    'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0, 'M', 'P', 'M', 'C',
    'M', 'I', 'B', '8', 'e', 'm', 'a', 'n', 0, 0, 0, 0, 18, 0, 0, 0,
    17, 'D', 'V', 'S', 'D', ' ', 'F', 'i', 'l', 'e', ' ', 'C', 'o', 'm', 'p', 'i', 'l', 'e', 0, 0,
    'M', 'I', 'B', '8', 'A', 'N', 'M', 'e', 0, 0, 0, 0, 22, 0, 0, 0,
    21, 'V', 'e', 'l', 'q', 'u', 'o', 'r', ' ', 'S', 'y', 's', 't', 'e', 'm', 's', ',', ' ',
    'I', 'n', 'c', '.', 0, 0,
    'M', 'I', 'B', '8', 'R', 'V', 'P', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 2, 0,
    'M', 'I', 'B', '8', 'R', 'V', 'S', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0,
    'M', 'I', 'B', '8', 'R', 'E', 'V', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 0x00, 0x06, 0x28, 0x00,
};

const std::vector<uint8_t> kExpectedImport = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
    'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0, 'T', 'P', 'M', 'I',
    'M', 'I', 'B', '8', 'e', 'm', 'a', 'n', 0, 0, 0, 0, 21, 0, 0, 0,
    20, 'S', 'D', 'K', ' ', 'S', 'y', 'n', 't', 'h', 'e', 't', 'i', 'c', ' ', 'I', 'm', 'p', 'o',
    'r', 't', 0, 0, 0,
    'M', 'I', 'B', '8', 'A', 'N', 'M', 'e', 0, 0, 0, 0, 11, 0, 0, 0,
    10, 'S', 'D', 'K', ' ', 'I', 'm', 'p', 'o', 'r', 't', 0,
    'M', 'I', 'B', '8', 'R', 'V', 'P', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 2, 0,
    'M', 'I', 'B', '8', 'R', 'V', 'S', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0,
    'M', 'I', 'B', '8', 'R', 'E', 'V', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 0x00, 0x06, 0x28, 0x00,
};

const std::vector<uint8_t> kExpectedDevice = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
    'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0, 'C', 'v', 'e', 'D',
    'M', 'I', 'B', '8', 'e', 'm', 'a', 'n', 0, 0, 0, 0, 9, 0, 0, 0,
    8, 'D', 'v', 'D', 'e', 'v', 'i', 'c', 'e', 0, 0, 0,
    'M', 'I', 'B', '8', 'A', 'N', 'M', 'e', 0, 0, 0, 0, 9, 0, 0, 0,
    8, 'D', 'v', 'D', 'e', 'v', 'i', 'c', 'e', 0, 0, 0,
    'M', 'I', 'B', '8', 'R', 'V', 'P', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 2, 0,
    'M', 'I', 'B', '8', 'R', 'V', 'S', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0,
    'M', 'I', 'B', '8', 'R', 'E', 'V', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 0x00, 0x06, 0x28, 0x00,
};

struct PiplCase {
    const char* plugin;
    std::vector<uint8_t> encoded;
    const std::vector<uint8_t>* expected;
};

class PiplBytes : public ::testing::TestWithParam<PiplCase> {};

TEST_P(PiplBytes, MatchTheHandWrittenList) {
    const PiplCase& c = GetParam();
    EXPECT_EQ(c.encoded, *c.expected) << c.plugin;
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, PiplBytes,
    ::testing::Values(PiplCase{"DvCompile", Bytes(host::kDvCompilePipl), &kExpectedCompile},
                      PiplCase{"DvImport", Bytes(host::kDvImportPipl), &kExpectedImport},
                      PiplCase{"DvDevice", Bytes(host::kDvDevicePipl), &kExpectedDevice}),
    [](const ::testing::TestParamInfo<PiplCase>& info) { return std::string(info.param.plugin); });

TEST(PiplEncoder, IsAConstantExpression) {
    // The lists are built while compiling; a wrong size or an over-long string stops the build.
    constexpr auto bytes = host::kDvCompilePipl;
    static_assert(bytes.size() == 166);
    static_assert(bytes[0] == 1 && bytes[6] == 6);
    SUCCEED();
}

TEST(PiplEncoder, PadsAStringThatFillsItsWordWithNothing) {
    // "name" of 3 characters: 1 + 3 bytes, already a multiple of 4, so no padding follows.
    constexpr host::PiplDescription list = {"CMPM", "abc", "vendor", {2, 2}, 1, 0};
    constexpr auto bytes = host::EncodePipl<host::PiplEncodedSize(list)>(list);
    // header 10, kind 20, name header 16 -> the counted string starts at 46.
    EXPECT_EQ(bytes[42], 4);  // value length
    EXPECT_EQ(bytes[46], 3);
    EXPECT_EQ(bytes[49], 'c');
    EXPECT_EQ(bytes[50], 'M');  // the next property's vendor code follows at once
}

TEST(ImporterResource, IsTwoZeroBytesAndTheDvVideoCode) {
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x64, 0x73, 0x76, 0x64};
    EXPECT_EQ(Bytes(host::kDvImportFileTypes), expected);
    EXPECT_EQ(host::kImporterResourceId, 1000);
}

}  // namespace
