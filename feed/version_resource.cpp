// DvFeed's version resource on Linux: the same VS_VERSIONINFO block the Windows resource
// compiler makes from DvFeed.rc, served through the module's resource table.
#include "feed/version_info.h"

#include <dv_resources.h>
#include <module_export.h>
#include <windows.h>

#include <stdint.h>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kVersionResourceType = 16;  // RT_VERSION
constexpr uint16_t kVersionResourceName = 1;   // VS_VERSION_INFO
constexpr uint16_t kValueBinary = 0;
constexpr uint16_t kValueText = 1;

// One node of the block: a header (length, value length, type), a UTF-16 key, a value and
// children, each part starting on a 32-bit boundary.
class VersionBlockWriter {
public:
    std::vector<uint8_t> bytes;

    size_t Begin(const char* key, uint16_t valueLength, uint16_t type) {
        Align();
        size_t start = bytes.size();
        Word(0);
        Word(valueLength);
        Word(type);
        for (const char* c = key; *c; ++c) Word(static_cast<uint8_t>(*c));
        Word(0);
        Align();
        return start;
    }
    void End(size_t start) {
        uint16_t length = static_cast<uint16_t>(bytes.size() - start);
        bytes[start] = static_cast<uint8_t>(length);
        bytes[start + 1] = static_cast<uint8_t>(length >> 8);
    }
    void String(const char* key, const char* value) {
        std::string text(value);
        size_t start = Begin(key, static_cast<uint16_t>(text.size() + 1), kValueText);
        for (char c : text) Word(static_cast<uint8_t>(c));
        Word(0);
        End(start);
    }
    void Word(uint16_t w) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    void Dword(uint32_t d) {
        Word(static_cast<uint16_t>(d));
        Word(static_cast<uint16_t>(d >> 16));
    }
    void Align() {
        while (bytes.size() % 4) bytes.push_back(0);
    }
};

void WriteFixedFileInfo(VersionBlockWriter& w) {
    const uint32_t versionMs = 0x00010000;  // 1.0
    const uint32_t versionLs = 0x00000000;  // .0.0
    w.Dword(0xFEEF04BD);                    // signature
    w.Dword(0x00010000);                    // structure version 1.0
    w.Dword(versionMs);
    w.Dword(versionLs);
    w.Dword(versionMs);
    w.Dword(versionLs);
    w.Dword(0x3F);  // flags mask
    w.Dword(0);     // flags
    w.Dword(0x4);   // VOS__WINDOWS32
    w.Dword(0x2);   // VFT_DLL
    w.Dword(0);     // subtype
    w.Dword(0);     // date
    w.Dword(0);
}

std::vector<uint8_t> BuildVersionBlock() {
    VersionBlockWriter w;
    size_t root = w.Begin("VS_VERSION_INFO", 52, kValueBinary);
    WriteFixedFileInfo(w);

    size_t fileInfo = w.Begin("StringFileInfo", 0, kValueText);
    size_t table = w.Begin(DVFEED_STRING_TABLE_KEY, 0, kValueText);
    w.String("FileDescription", DVFEED_FILE_DESCRIPTION);
    w.String("FileVersion", DVFEED_VERSION_TEXT);
    w.String("ProductVersion", DVFEED_VERSION_TEXT);
    w.String("InternalName", DVFEED_FILE_NAME);
    w.String("OriginalFilename", DVFEED_FILE_NAME);
    w.String("ActiveMovie", "Filter dll");
    w.String("OLESelfRegister", "AM20");
    w.End(table);
    w.End(fileInfo);

    size_t varInfo = w.Begin("VarFileInfo", 0, kValueText);
    size_t translation = w.Begin("Translation", 4, kValueBinary);
    w.Word(DVFEED_LANGUAGE);
    w.Word(DVFEED_CODE_PAGE);
    w.End(translation);
    w.End(varInfo);
    w.End(root);
    return w.bytes;
}

}  // namespace

EXTERN_C DV_MODULE_EXPORT const DvResourceEntry* DvModuleResources(uint32_t* count) {
    static const std::vector<uint8_t> block = BuildVersionBlock();
    static const DvResourceEntry entries[] = {
        {nullptr, kVersionResourceType, nullptr, kVersionResourceName, DVFEED_LANGUAGE, block.data(),
         static_cast<uint32_t>(block.size())},
    };
    if (count) *count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}
