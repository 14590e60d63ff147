// The class the test in-process server offers, shared by the server module and the tests.
#pragma once

#include <windows.h>

// {3F2A9C14-7B5E-4D21-9A6C-0E8B1D2F4A31}
static const CLSID CLSID_TestWidget = {0x3f2a9c14, 0x7b5e, 0x4d21, {0x9a, 0x6c, 0x0e, 0x8b, 0x1d, 0x2f, 0x4a, 0x31}};
// {8D41E6B2-2C7F-4A90-B3D5-61F0A9C2E7B4}
static const IID IID_ITestWidget = {0x8d41e6b2, 0x2c7f, 0x4a90, {0xb3, 0xd5, 0x61, 0xf0, 0xa9, 0xc2, 0xe7, 0xb4}};

struct ITestWidget : public IUnknown {
    // Answers 42, so a test can tell it reached the server's object.
    STDMETHOD(GetAnswer)(LONG* answer) PURE;
};

// What the server writes to the debug channel from its DllMain.
#define TEST_SERVER_ATTACH_LINE "test server: process attach\n"
#define TEST_SERVER_DETACH_LINE "test server: process detach\n"

// Resource data of the server's table.
#define TEST_RESOURCE_PIPL_ID 16000
#define TEST_RESOURCE_PIPL_DATA "pipl-bytes"
#define TEST_RESOURCE_ENGLISH "English text"
#define TEST_RESOURCE_GERMAN "Deutscher Text"
#define TEST_RESOURCE_VERSION "version-block"
