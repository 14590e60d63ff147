// dvhost's commands in one table: each command's name, arguments, options, usage and handler.
// The parser, the usage texts (dvhost --help, dvhost COMMAND --help), the manual page and the
// shell completion are all made from it, so none can name an option another does not know.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class CommandLine;

struct CommandOption {
    const char* name;   // without the leading "--"
    const char* value;  // the value's placeholder ("N", "FILE"); null for a flag
    const char* help;
};

struct HostCommand {
    const char* name;
    const char* arguments;  // what follows the name besides options: "OUT.avi", "[MODULE]"
    const char* summary;    // one line
    const char* details;    // the rest of the usage, lines of at most 72 characters
    std::vector<CommandOption> options;
    int (*run)(const CommandLine& args);
};

const std::vector<HostCommand>& HostCommands();
// The command of that name, or null.
const HostCommand* FindHostCommand(const std::string& name);

// dvhost's usage: every command and the options they share.
void PrintUsage(std::FILE* out);
// One command's usage: its synopsis, what it does and each option.
void PrintCommandUsage(const HostCommand& command, std::FILE* out);
// The manual page dvhost(1), in troff's man macros.
void PrintManPage(std::FILE* out);
// A bash completion script for the commands and each command's options.
void PrintBashCompletion(std::FILE* out);
