// Runs the dvhost binary as a user does, with its own registry, and collects what it printed.
#pragma once

#include <sys/types.h>

#include <memory>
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

    ~DvhostRunner();
    DvhostRunner(const DvhostRunner&) = delete;
    DvhostRunner& operator=(const DvhostRunner&) = delete;

    DvhostRun Run(const std::vector<std::string>& args);

    // For a run the test interrupts: starts dvhost with its standard error on a pipe that a
    // reader thread drains, and later waits for it. One such run at a time.
    pid_t Start(const std::vector<std::string>& args);
    // Waits until dvhost's standard error holds `text`: woken by each write dvhost makes; false
    // when dvhost closes it first, or after `seconds`.
    bool WaitForStderr(const std::string& text, int seconds);
    DvhostRun Wait(pid_t pid);

    std::string RegistryPath() const { return scratch_ + "/registry"; }

private:
    struct StderrTap;
    pid_t Spawn(const std::vector<std::string>& args, int stderrFd);

    std::string scratch_;
    std::string outPath_;
    std::string errPath_;
    std::unique_ptr<StderrTap> tap_;  // the run that Start began
};

std::string ReadWholeFile(const std::string& path);
