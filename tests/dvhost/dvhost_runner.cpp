#include "dvhost_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

extern char** environ;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

DvhostRunner::DvhostRunner(const std::string& scratch)
    : scratch_(scratch), outPath_(scratch + "/dvhost.out"), errPath_(scratch + "/dvhost.err") {}

pid_t DvhostRunner::Start(const std::vector<std::string>& args) const {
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
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool DvhostRunner::WaitForStderr(const std::string& text, int seconds) const {
    for (int i = 0; i < seconds * 50; ++i) {
        if (ReadWholeFile(errPath_).find(text) != std::string::npos) return true;
        usleep(20000);
    }
    return false;
}

DvhostRun DvhostRunner::Wait(pid_t pid) const {
    DvhostRun run;
    if (pid < 0) return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadWholeFile(outPath_);
    run.err = ReadWholeFile(errPath_);
    return run;
}

DvhostRun DvhostRunner::Run(const std::vector<std::string>& args) const {
    return Wait(Start(args));
}
