// dvhost's commands. Each returns the process exit code: 0 done, 1 failed, 2 usage, 130
// cancelled. Machine-readable output (--json) goes to standard output, progress and
// diagnostics to standard error.
#pragma once

#include <string>

class CommandLine;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCancelled = 130;

int RunInspect(const CommandLine& args);
int RunRegister(const CommandLine& args, bool unregister);
int RunExport(const CommandLine& args);
int RunDemo(const CommandLine& args);
int RunDevice(const CommandLine& args);

// The plug-in folder the command uses: --plugins, else the build's own.
std::string PluginFolderOf(const CommandLine& args);
// "0x80040154 (REGDB_E_CLASSNOTREG)"
std::string HResultText(long hr);
void Diagnose(const std::string& message);
