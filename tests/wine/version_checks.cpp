/*
 * Loads a module's version resource into the caller's buffer and checks its strings and fixed part
 * there. ReadVersionResource has to succeed first, because the other two functions query the
 * buffer it fills. Outcomes are reported through the Checks object.
 */
#include "tests/wine/version_checks.h"

#include <string>

bool ReadVersionResource(const char* path, Checks& checks, std::vector<char>* info) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (!checks.Expect(size > 0, "no version resource (error %lu)", GetLastError())) return false;
    info->assign(size, 0);
    return checks.Expect(GetFileVersionInfoA(path, 0, size, info->data()) != 0,
                         "the version resource cannot be read");
}

void ExpectVersionStrings(const std::vector<char>& info, const VersionStringWanted* strings,
                          size_t count, Checks& checks) {
    for (size_t i = 0; i < count; ++i) {
        const std::string key = std::string("\\StringFileInfo\\040904E4\\") + strings[i].name;
        void* value = nullptr;
        UINT length = 0;
        const bool found = VerQueryValueA(info.data(), key.c_str(), &value, &length) && value;
        // A string that is absent is compared as "(none)", so the failure message shows it as
        // missing and no null pointer is read.
        const std::string got = found ? static_cast<const char*>(value) : "(none)";
        checks.Expect(got == strings[i].text, "version %s \"%s\", want \"%s\"", strings[i].name,
                      got.c_str(), strings[i].text);
    }
}

// The result points into `info`, so it is valid only while that vector lives and keeps its
// contents.
const VS_FIXEDFILEINFO* FixedVersionPart(const std::vector<char>& info, Checks& checks) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    const bool found = VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) &&
                       fixed && length >= sizeof *fixed;
    return checks.Expect(found, "no fixed version part") ? fixed : nullptr;
}
