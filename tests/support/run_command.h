// Runs a shell command line, as the tests run ffmpeg, ffprobe and dvhost.
#pragma once

#include <string>

namespace dvtest {

struct CommandResult {
    int exitCode = -1;  // -1 when the command could not run or did not exit normally
    std::string out;
    std::string err;
};

CommandResult RunCommand(const std::string& command);

// `text` quoted for the shell, whatever it holds.
std::string ShellQuote(const std::string& text);

}  // namespace dvtest
