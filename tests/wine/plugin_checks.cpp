/*
 * Walks the plug-in folder and holds each .prm file against its row in kPlugins, then walks
 * kPlugins and looks for each row's file, so both an unknown file and a missing one fail.
 * CheckPlugin does the work for one file: it loads the module, compares its resources and version
 * data, and hands the exported entry point to the row's own selector check. Each plug-in keeps its
 * own tally, while folderChecks holds what concerns the folder. The statuses are joined with OR,
 * so one failing plug-in makes the whole result nonzero.
 */
#include "tests/wine/plugin_checks.h"

#include <string.h>

#include <string>
#include <vector>

#include "common/suite_version.h"
#include "host/importer_resource.h"
#include "host/plugin_property_lists.h"
#include "tests/wine/device_checks.h"
#include "tests/wine/importer_checks.h"
#include "tests/wine/version_checks.h"

namespace {

// The type and the bytes are borrowed pointers, so what they point to must outlive the row.
struct ResourceExpectation {
    const char* type;
    WORD id;
    const uint8_t* bytes;
    size_t size;
};

struct PluginExpectation {
    const char* fileName;
    const char* entryName;
    const char* description;  // the version resource's FileDescription
    ResourceExpectation pipl;
    ResourceExpectation extra;                              // type null when the plug-in has none
    void (*checkSelectors)(FARPROC entry, Checks& checks);
};

// Takes the size from the array's type, so a row cannot state a wrong one. Only the address is
// kept: the array passed in must have static storage, as a temporary would leave the row dangling.
template <size_t N>
constexpr ResourceExpectation Pipl(const std::array<uint8_t, N>& bytes) {
    return {"PIPL", WORD(host::kPiplResourceId), bytes.data(), N};
}

// An extra written as {} leaves its type null, which is how CheckPlugin knows to skip it.
const PluginExpectation kPlugins[] = {
    {"DvCompile.prm", "xCompileEntry", "DV AVI export plug-in", Pipl(host::kDvCompilePipl), {}, CheckCompilerSelectors},
    {"DvImport.prm",
     "xImportEntry",
     "DV AVI import plug-in",
     Pipl(host::kDvImportPipl),
     {host::kImporterResourceType, WORD(host::kImporterResourceId), host::kDvImportFileTypes.data(),
      host::kDvImportFileTypes.size()},
     CheckImporterSelectors},
    {"DvDevice.prm", "xDevice", "DV camcorder device control plug-in", Pipl(host::kDvDevicePipl), {}, CheckDeviceSelectors},
};

// Ignores case, as Windows file names do, so "DVIMPORT.PRM" finds the DvImport.prm row. The result
// points into kPlugins and stays valid for the whole run; null means the file has no row.
const PluginExpectation* ExpectationFor(const char* fileName) {
    for (const PluginExpectation& plugin : kPlugins) {
        if (lstrcmpiA(plugin.fileName, fileName) == 0) return &plugin;
    }
    return nullptr;
}

// Stops at the first stage that fails, since each later one needs the result before it: the
// resource found, then loaded, then of the right size, then equal byte for byte. The bytes belong
// to the module and need no release, but they are readable only while it stays loaded.
void CheckResource(HMODULE module, const ResourceExpectation& want, Checks& checks) {
    HRSRC found =
        FindResourceExA(module, want.type, MAKEINTRESOURCEA(want.id), host::kPiplLanguage);
    if (!checks.Expect(found != nullptr, "no %s resource %u in language %u", want.type, want.id,
                       host::kPiplLanguage))
        return;
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const auto* bytes = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    if (!checks.Expect(bytes != nullptr, "%s resource %u cannot be loaded", want.type, want.id))
        return;
    // Must precede the comparison, which runs to want.size on both sides: a shorter resource would
    // be read past its end.
    if (!checks.Expect(size == want.size, "%s resource %u holds %lu bytes, want %u", want.type,
                       want.id, static_cast<unsigned long>(size), unsigned(want.size)))
        return;
    // Ends as the index of the first difference, or as want.size when there is none. With 8 bytes
    // wanted, a mismatch in the last one gives 7 and a full match gives 8.
    size_t differs = 0;
    while (differs < want.size && bytes[differs] == want.bytes[differs]) ++differs;
    // The arguments are evaluated even when the check holds, and differs then lies one past the
    // end; the conditionals keep both arrays from being read there.
    checks.Expect(differs == want.size, "%s resource %u differs at byte %u: %02x, want %02x",
                  want.type, want.id, unsigned(differs), differs < want.size ? bytes[differs] : 0,
                  differs < want.size ? want.bytes[differs] : 0);
}

// The version resource as a user's file properties read it, through the system's own reader.
void CheckVersion(const std::string& path, const PluginExpectation& want, Checks& checks) {
    std::vector<char> info;
    if (!ReadVersionResource(path.c_str(), checks, &info)) return;
    const VersionStringWanted strings[] = {{"FileDescription", want.description},
                                           {"FileVersion", DV_SUITE_VERSION_TEXT},
                                           {"ProductVersion", DV_SUITE_VERSION_TEXT},
                                           {"InternalName", want.fileName},
                                           {"OriginalFilename", want.fileName}};
    ExpectVersionStrings(info, strings, sizeof strings / sizeof strings[0], checks);
    const VS_FIXEDFILEINFO* fixed = FixedVersionPart(info, checks);
    if (!fixed) return;
    // Each 32-bit half packs two 16-bit numbers, the more significant one on top: a version 1.2.3
    // would give 0x00010002 here and 0x00030000 in the low half, whose lower word stays 0.
    const DWORD high = (DV_SUITE_VERSION_MAJOR << 16) | DV_SUITE_VERSION_MINOR;
    const DWORD low = DV_SUITE_VERSION_PATCH << 16;
    checks.Expect(fixed->dwSignature == 0xFEEF04BD && fixed->dwFileVersionMS == high &&
                      fixed->dwFileVersionLS == low && fixed->dwProductVersionMS == high &&
                      fixed->dwProductVersionLS == low && fixed->dwFileType == VFT_DLL,
                  "fixed part %08lx %08lx.%08lx %08lx.%08lx type %lu, want version %s of a DLL",
                  fixed->dwSignature, fixed->dwFileVersionMS, fixed->dwFileVersionLS,
                  fixed->dwProductVersionMS, fixed->dwProductVersionLS, fixed->dwFileType,
                  DV_SUITE_VERSION_TEXT);
    DWORD* translation = nullptr;
    UINT length = 0;
    // The value is a pair of 16-bit words, language first. Read as one little-endian number the
    // language 0409 lands in the low half and the code page 04E4 in the high half. A length of 4
    // means exactly one such pair.
    checks.Expect(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length) &&
                      translation && length == 4 && *translation == 0x04E40409,
                  "no translation 0409/04E4");
}

int CheckPlugin(const std::string& path, const PluginExpectation& want) {
    Checks checks(want.fileName);
    // Loaded as the host loads it: the module's own start-up runs.
    HMODULE module = LoadLibraryA(path.c_str());
    if (!checks.Expect(module != nullptr, "does not load (error %lu)", GetLastError()))
        return checks.Finish();
    CheckResource(module, want.pipl, checks);
    CheckVersion(path, want, checks);
    // Type null marks a plug-in that has no second resource.
    if (want.extra.type) CheckResource(module, want.extra, checks);
    FARPROC entry = GetProcAddress(module, want.entryName);
    // A missing export skips only the selector check; the module is still freed and the tally
    // still finished below.
    if (checks.Expect(entry != nullptr, "no export %s", want.entryName)) {
        want.checkSelectors(entry, checks);
    }
    // Comes last because the entry point and the resource bytes lie inside the module.
    FreeLibrary(module);
    return checks.Finish();
}

}  // namespace

int CheckPluginFolder(const char* folder) {
    Checks folderChecks("plug-in folder");
    int status = 0;
    int found = 0;
    WIN32_FIND_DATAA entry;
    const std::string pattern = std::string(folder) + "\\*.prm";
    HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    // A folder without any .prm file gives no search handle; the loop over kPlugins below then
    // reports each plug-in as missing.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            ++found;
            const PluginExpectation* want = ExpectationFor(entry.cFileName);
            // In this do-while, continue goes on to the FindNextFileA condition, so an unknown
            // file is reported and the walk moves on to the next.
            if (!folderChecks.Expect(want != nullptr, "%s is no plug-in of the suite",
                                     entry.cFileName))
                continue;
            status |= CheckPlugin(std::string(folder) + "\\" + entry.cFileName, *want);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    // Every plug-in of the suite is built and shipped.
    for (const PluginExpectation& plugin : kPlugins) {
        const std::string path = std::string(folder) + "\\" + plugin.fileName;
        folderChecks.Expect(GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES,
                            "no %s in %s", plugin.fileName, folder);
    }
    folderChecks.Note("%d plug-ins found", found);
    return status | folderChecks.Finish();
}
