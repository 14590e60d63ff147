// dvhost's commands. Each returns the process exit code: 0 done, 1 failed, 2 usage, 128 plus
// the signal's number when a signal cancelled it (130 for Ctrl-C). Machine-readable output (--json) goes to standard output, progress and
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
int RunImport(const CommandLine& args);
int RunDevice(const CommandLine& args);

// The plug-in folder the command uses: --plugins, else the build's own.
std::string PluginFolderOf(const CommandLine& args);
// "0x80040154 (REGDB_E_CLASSNOTREG)"; a Windows error as "0x80070070 (ERROR_DISK_FULL: no space
// left on the disk)"
std::string HResultText(long hr);
// A Windows error code (GetLastError) in words: "no such folder".
std::string Win32ErrorText(unsigned long code);
void Diagnose(const std::string& message);
