// GoogleTest checks of HRESULTs that print the code in hex when they fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include <windows.h>

namespace mediatest {

// Two checks that turn an HRESULT into a GoogleTest result, and the macros that call them. The
// PRED_FORMAT1 macros pass in both the expression's text and its value, so a failure can name the
// call.
inline ::testing::AssertionResult HrSucceeded(const char* expr, HRESULT hr) {
    if (SUCCEEDED(hr)) return ::testing::AssertionSuccess();
    char code[16];
    // The cast lets %X print the signed code's bits; the text needs 11 of the 16 bytes.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return ::testing::AssertionFailure() << expr << " failed with " << code;
}

inline ::testing::AssertionResult HrFailed(const char* expr, HRESULT hr) {
    if (FAILED(hr)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << expr << " succeeded (" << hr << ")";
}

}  // namespace mediatest

#define ASSERT_SUCCEEDED(expr) ASSERT_PRED_FORMAT1(::mediatest::HrSucceeded, expr)
#define EXPECT_SUCCEEDED(expr) EXPECT_PRED_FORMAT1(::mediatest::HrSucceeded, expr)
#define EXPECT_FAILED(expr) EXPECT_PRED_FORMAT1(::mediatest::HrFailed, expr)
