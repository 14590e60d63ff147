// Runs the dvhost binary as a user does, with its own registry, and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct DvhostRun {
    int exitCode = -1;  // 128 + signal when it was killed
    std::string out;
    std::string err;
};

class DvhostRunner {
public:
    // `scratch`: a folder for the registry and the captured output.
    explicit DvhostRunner(const std::string& scratch);

    DvhostRun Run(const std::vector<std::string>& args) const;

    // For a run the test interrupts: starts dvhost, and later waits for it.
    pid_t Start(const std::vector<std::string>& args) const;
    // Waits until the captured standard error holds `text`, for at most `seconds`.
    bool WaitForStderr(const std::string& text, int seconds) const;
    DvhostRun Wait(pid_t pid) const;

    std::string RegistryPath() const { return scratch_ + "/registry"; }

private:
    std::string scratch_;
    std::string outPath_;
    std::string errPath_;
};

std::string ReadWholeFile(const std::string& path);
