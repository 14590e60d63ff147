#include "tests/dvhost/dvhost_runner.h"
#include "common/posix_io.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

extern char** environ;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

DvhostRunner::DvhostRunner(const std::string& scratch)
    : scratch_(scratch), outPath_(scratch + "/dvhost.out"), errPath_(scratch + "/dvhost.err") {}

// What dvhost writes to its standard error, as it writes it.
struct DvhostRunner::StderrTap {
    explicit StderrTap(int fd) : readFd(fd), reader([this] { Drain(); }) {}
    ~StderrTap() {
        if (reader.joinable()) reader.join();
        close(readFd);
    }
    void Drain() {
        char chunk[4096];
        for (;;) {
            const ssize_t n = dvposix::RetryOnInterrupt([&] { return read(readFd, chunk, sizeof chunk); });
            std::lock_guard<std::mutex> lock(mutex);
            if (n <= 0) {
                closed = true;
                arrived.notify_all();
                return;
            }
            text.append(chunk, static_cast<size_t>(n));
            arrived.notify_all();
        }
    }

    const int readFd;
    std::mutex mutex;
    std::condition_variable arrived;
    std::string text;
    bool closed = false;
    std::thread reader;  // last: starts once the rest is ready
};

DvhostRunner::~DvhostRunner() = default;

pid_t DvhostRunner::Spawn(const std::vector<std::string>& args, int stderrFd) {
    std::vector<std::string> argv = {DV_TEST_BIN_DIR "/dvhost"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);

    // The child's environment: ours, with the registry of this runner.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("DV_REGISTRY=", 0) != 0) env.push_back(*e);
    }
    env.push_back("DV_REGISTRY=" + RegistryPath());
    std::vector<char*> cenv;
    for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

pid_t DvhostRunner::Start(const std::vector<std::string>& args) {
    tap_.reset();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = Spawn(args, fds[1]);
    close(fds[1]);  // the child holds the only write end: its exit ends the reader
    tap_ = std::make_unique<StderrTap>(fds[0]);
    return pid;
}

bool DvhostRunner::WaitForStderr(const std::string& text, int seconds) {
    if (!tap_) return false;
    std::unique_lock<std::mutex> lock(tap_->mutex);
    tap_->arrived.wait_for(lock, std::chrono::seconds(seconds), [&] {
        return tap_->text.find(text) != std::string::npos || tap_->closed;
    });
    return tap_->text.find(text) != std::string::npos;
}

DvhostRun DvhostRunner::Wait(pid_t pid) {
    DvhostRun run;
    if (pid >= 0) {
        int status = 0;
        dvposix::RetryOnInterrupt([&] { return waitpid(pid, &status, 0); });
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadWholeFile(outPath_);
    }
    if (tap_) {
        tap_->reader.join();  // ends once no process holds the pipe's write end
        run.err = tap_->text;
        tap_.reset();
    } else if (pid >= 0) {
        run.err = ReadWholeFile(errPath_);
    }
    return run;
}

DvhostRun DvhostRunner::Run(const std::vector<std::string>& args) {
    tap_.reset();
    return Wait(Spawn(args, -1));
}
