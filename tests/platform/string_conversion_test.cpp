// UTF-8 <-> UTF-16 conversion and the lstr* helpers.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string ToWide(const std::string& text, DWORD flags = 0) {
    int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(length), u'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), &wide[0], length);
    }
    return wide;
}

std::string ToNarrow(const std::u16string& text, UINT codePage = CP_UTF8) {
    int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    if (length > 0) {
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr, nullptr);
    }
    return narrow;
}

struct ConversionCase {
    const char* label;
    std::string utf8;
    std::u16string utf16;
};

class ConversionTableTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTableTest, ConvertsBothWaysExactly) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(ToWide(c.utf8), c.utf16);
    EXPECT_EQ(ToNarrow(c.utf16), c.utf8);
    // The ANSI code page is UTF-8 here.
    EXPECT_EQ(ToNarrow(c.utf16, CP_ACP), c.utf8);
}

TEST_P(ConversionTableTest, MinusOneLengthCountsAndWritesTheTerminator) {
    const ConversionCase& c = GetParam();
    int needed = MultiByteToWideChar(CP_ACP, 0, c.utf8.c_str(), -1, nullptr, 0);
    EXPECT_EQ(needed, static_cast<int>(c.utf16.size()) + 1);
    std::u16string wide(static_cast<size_t>(needed) + 4, u'#');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, c.utf8.c_str(), -1, &wide[0], needed), needed);
    EXPECT_EQ(wide[static_cast<size_t>(needed) - 1], u'\0');
    EXPECT_EQ(wide[static_cast<size_t>(needed)], u'#');

    int bytes = WideCharToMultiByte(CP_UTF8, 0, c.utf16.c_str(), -1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(bytes, static_cast<int>(c.utf8.size()) + 1);
}

TEST_P(ConversionTableTest, ABufferOneUnitShortFailsWithInsufficientBuffer) {
    const ConversionCase& c = GetParam();
    int needed = MultiByteToWideChar(CP_UTF8, 0, c.utf8.c_str(), -1, nullptr, 0);
    if (needed == 1) return;  // a buffer one short has no room at all: that is the size query
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.utf8.c_str(), -1, &wide[0], needed - 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    int bytes = WideCharToMultiByte(CP_UTF8, 0, c.utf16.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.utf16.c_str(), -1, &narrow[0], bytes - 1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConversionTableTest,
    ::testing::Values(ConversionCase{"Ascii", "C:\\clips\\take1.avi", u"C:\\clips\\take1.avi"},
                      ConversionCase{"Accents", "Caf\xC3\xA9 \xC3\x87" "a va", u"Caf\u00E9 \u00C7a va"},
                      ConversionCase{"ThreeByte", "\xE2\x82\xAC \xE6\x97\xA5", u"\u20AC \u65E5"},
                      ConversionCase{"NonBmp", "clip\xF0\x9F\x8E\xAC.avi", u"clip\U0001F3AC.avi"},
                      ConversionCase{"Empty", "", u""}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.label); });

TEST(ConversionTest, NonBmpCharacterBecomesASurrogatePair) {
    std::u16string wide = ToWide("\xF0\x9F\x98\x80");
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], 0xD83D);
    EXPECT_EQ(wide[1], 0xDE00);
}

struct MalformedCase {
    const char* label;
    std::string utf8;
    std::u16string replaced;
};

class MalformedUtf8Test : public ::testing::TestWithParam<MalformedCase> {};

// One U+FFFD per maximal ill-formed subsequence, or an error when the caller asks for one.
TEST_P(MalformedUtf8Test, BecomesReplacementCharactersOrAnError) {
    const MalformedCase& c = GetParam();
    EXPECT_EQ(ToWide(c.utf8), c.replaced);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(), static_cast<int>(c.utf8.size()),
                                  nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedUtf8Test,
    ::testing::Values(MalformedCase{"LoneLead", "a\xC3" "b", u"a\uFFFDb"},
                      MalformedCase{"TruncatedThreeByte", "\xE2\x82", u"\uFFFD"},
                      MalformedCase{"TruncatedFourByteThenAscii", "\xF0\x9F\x98" "A", u"\uFFFDA"},
                      MalformedCase{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      MalformedCase{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      MalformedCase{"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      MalformedCase{"StrayContinuation", "\x80z", u"\uFFFDz"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.label); });

TEST(ConversionTest, LoneSurrogateBecomesReplacementOrDefaultCharacter) {
    const std::u16string lone = {u'a', static_cast<char16_t>(0xD800), u'b'};
    EXPECT_EQ(ToNarrow(lone), "a\xEF\xBF\xBD" "b");
    char narrow[8] = {};
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, lone.data(), 3, narrow, sizeof(narrow), "?", &usedDefault);
    EXPECT_EQ(std::string(narrow, static_cast<size_t>(n)), "a?b");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 3, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(ConversionTest, RefusesInvalidParameters) {
    WCHAR wide[4];
    char narrow[4];
    BOOL used;
    struct Call {
        const char* label;
        int result;
    } calls[] = {
        {"zero source length", MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 4)},
        {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4)},
        {"negative destination", MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, -2)},
        {"null destination with room", MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 4)},
        {"unsupported code page", MultiByteToWideChar(1252, 0, "abc", -1, wide, 4)},
        {"default char with UTF-8", WideCharToMultiByte(CP_UTF8, 0, u"abc", -1, narrow, 4, "?", &used)},
    };
    for (const Call& call : calls) EXPECT_EQ(call.result, 0) << call.label;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(LstrTest, LengthsCopiesAndComparisons) {
    EXPECT_EQ(lstrlenW(u"clip"), 4);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenA("clip"), 4);
    EXPECT_EQ(lstrlenA(nullptr), 0);

    WCHAR buffer[6];
    for (WCHAR& unit : buffer) unit = u'#';
    EXPECT_EQ(lstrcpynW(buffer, u"abcdefgh", 4), buffer);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(buffer[4], u'#');
    lstrcpynW(buffer, u"ab", 6);
    EXPECT_EQ(std::u16string(buffer), u"ab");

    EXPECT_EQ(lstrcmpW(u"abc", u"abc"), 0);
    EXPECT_LT(lstrcmpW(u"abc", u"abd"), 0);
    EXPECT_GT(lstrcmpW(u"abcd", u"abc"), 0);
    EXPECT_LT(lstrcmpW(nullptr, u"a"), 0);
}

}  // namespace
