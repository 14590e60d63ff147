// wsprintfA's conversions and its 1024-byte limit.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Goes through wvsprintfA without the printf format check, so the Windows-only conversions
// (%S, %I64d, 32-bit %l) can be written as a Windows caller writes them.
std::string Format(const char* format, ...) {
    char buffer[1100];
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

TEST(WsprintfTest, IntegersStringsAndCharacters) {
    EXPECT_EQ(Format("%d|%i|%u", -5, 17, 4000000000u), "-5|17|4000000000");
    EXPECT_EQ(Format("%x|%X|%08lX|%#x", 255, 255, 0xBEEFu, 16), "ff|FF|0000BEEF|0x10");
    EXPECT_EQ(Format("[%5d][%-5d][%05d]", 42, 42, 42), "[   42][42   ][00042]");
    EXPECT_EQ(Format("%hd %hu", 70000, 70000), "4464 4464");
    EXPECT_EQ(Format("%s|%5s|%-5s|%.2s", "ab", "ab", "ab", "abcdef"), "ab|   ab|ab   |ab");
    EXPECT_EQ(Format("%c%c 100%%", 'o', 'k'), "ok 100%");
    EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
}

TEST(WsprintfTest, WindowsSizesAndWideStrings) {
    EXPECT_EQ(Format("%I64d %I64u", -(1ll << 40), 1ull << 40), "-1099511627776 1099511627776");
    EXPECT_EQ(Format("%ld", static_cast<LONG>(-7)), "-7");
    EXPECT_EQ(Format("%S|%ls|%hs", u"wide\u00E9", u"also", "narrow"), "wide\xC3\xA9|also|narrow");
    EXPECT_EQ(Format("%lc%C", static_cast<int>(u'\u00E9'), static_cast<int>(u'x')), "\xC3\xA9x");
    EXPECT_EQ(Format("%S", static_cast<const WCHAR*>(nullptr)), "(null)");
}

TEST(WsprintfTest, PointerIsUpperCaseHexOfPointerWidth) {
    std::string text = Format("%p", reinterpret_cast<void*>(static_cast<uintptr_t>(0xABCDEF)));
    EXPECT_EQ(text.size(), 2 * sizeof(void*));
    EXPECT_NE(text.find("ABCDEF"), std::string::npos);
}

TEST(WsprintfTest, FloatingPointArgumentsKeepLaterArgumentsInStep) {
    EXPECT_EQ(Format("%.1f %d", 2.25, 9), "2.2 9");
}

TEST(WsprintfTest, OutputStopsAt1024BytesWithTheTerminator) {
    std::string longText(2000, 'z');
    char buffer[1100];
    std::memset(buffer, '#', sizeof(buffer));
    int n = wsprintfA(buffer, "%s%s", longText.c_str(), "tail");
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(buffer[1023], '\0');
    EXPECT_EQ(buffer[1024], '#');
    EXPECT_EQ(std::string(buffer, 1023), std::string(1023, 'z'));
}

TEST(WsprintfTest, ExactFitKeepsEveryCharacter) {
    std::string text(1023, 'q');
    char buffer[1100];
    EXPECT_EQ(wsprintfA(buffer, "%s", text.c_str()), 1023);
    EXPECT_EQ(std::string(buffer), text);
}

}  // namespace
