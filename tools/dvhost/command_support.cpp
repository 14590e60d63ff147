#include <windows.h>

#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "plugin_folder.h"

std::string PluginFolderOf(const CommandLine& args) {
    auto folder = args.Value("plugins");
    return folder ? *folder : DefaultPluginFolder();
}

std::string HResultText(long hr) {
    struct Named {
        HRESULT hr;
        const char* name;
    };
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
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND"},
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "ERROR_ACCESS_DENIED"},
        {HRESULT_FROM_WIN32(ERROR_REGISTRY_CORRUPT), "ERROR_REGISTRY_CORRUPT"},
    };
    char text[64];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    std::string s = text;
    for (const Named& n : kNames) {
        if (n.hr == HRESULT(hr)) return s + " (" + n.name + ")";
    }
    return s;
}

void Diagnose(const std::string& message) {
    std::fprintf(stderr, "dvhost: %s\n", message.c_str());
}
