/*
 * Helpers the commands share: finding the plug-in folder, wording system errors and writing
 * diagnostics. Win32ErrorText and HResultText draw on one table of Win32 codes, so a cause reads
 * the same whether it arrives bare or wrapped in an HRESULT. Codes outside the tables still come
 * out as numbers.
 */
#include <windows.h>
#include <dshow.h>

#include <cstdio>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/plugins/plugin_folder.h"

std::string PluginFolderOf(const CommandLine& args) {
    // An explicit --plugins wins over the default folder.
    auto folder = args.Value("plugins");
    return folder ? *folder : DefaultPluginFolder();
}

namespace {

// One known cause: the name appears only in HRESULT texts, the words in both kinds.
struct Win32Error {
    DWORD code;
    const char* name;
    const char* words;
};

// The system's causes in the words a user reads; the numbers mean nothing to them.
const Win32Error kWin32Errors[] = {
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", "no such file"},
    {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", "no such folder"},
    {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", "permission denied"},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", "the handle is not open"},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", "not enough memory"},
    {ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT", "the device cannot write"},
    {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", "the file is in use"},
    {ERROR_HANDLE_DISK_FULL, "ERROR_HANDLE_DISK_FULL", "the disk is full"},
    {ERROR_FILE_EXISTS, "ERROR_FILE_EXISTS", "the file exists"},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER", "the name is not valid"},
    {ERROR_DISK_FULL, "ERROR_DISK_FULL", "no space left on the disk"},
    {ERROR_BAD_PATHNAME, "ERROR_BAD_PATHNAME", "the path is not valid"},
    {ERROR_REGISTRY_CORRUPT, "ERROR_REGISTRY_CORRUPT", "the registry file cannot be used (damaged, or not a regular file)"},
    {ERROR_KEY_DELETED, "ERROR_KEY_DELETED", "the registry key was deleted meanwhile"},
};

const Win32Error* FindWin32Error(DWORD code) {
    for (const Win32Error& e : kWin32Errors) {
        if (e.code == code) return &e;
    }
    return nullptr;
}

}  // namespace

std::string Win32ErrorText(unsigned long code) {
    const Win32Error* e = FindWin32Error(DWORD(code));
    return e ? e->words : "system error " + std::to_string(code);
}

std::string HResultText(long hr) {
    struct Named {
        HRESULT hr;
        const char* name;
    };
    // Exact matches are tried before the Win32 unwrapping below, so E_ACCESSDENIED, itself a
    // wrapped Win32 code, shows this name and not the table's words.
    static const Named kNames[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_FAIL, "E_FAIL"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_ACCESSDENIED, "E_ACCESSDENIED"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
        {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
        {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
        {VFW_E_BAD_KEY, "VFW_E_BAD_KEY: a registry entry of the filter is damaged or could not be written"},
    };
    char text[64];
    // Going through 32 bits keeps the sign from spreading where long has 64: E_FAIL prints as
    // 0x80004005, not with eight more F digits.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    std::string s = text;
    for (const Named& n : kNames) {
        if (n.hr == HRESULT(hr)) return s + " (" + n.name + ")";
    }
    // A failure of the Win32 facility carries the system code in its low 16 bits. For 0x80070002
    // the facility field is 7 and the code 2, which gives "0x80070002 (ERROR_FILE_NOT_FOUND: no
    // such file)".
    if (hr < 0 && ((uint32_t(hr) >> 16) & 0x1FFF) == FACILITY_WIN32) {
        if (const Win32Error* e = FindWin32Error(DWORD(HRESULT_CODE(hr)))) {
            return s + " (" + e->name + ": " + e->words + ")";
        }
    }
    return s;
}

void Diagnose(const std::string& message) {
    // Messages go to standard error, so they do not mix with JSON or raw data on standard output.
    std::fprintf(stderr, "dvhost: %s\n", message.c_str());
}
