/*
 * Runs ffprobe on a file and turns its text output into one key/value map per stream.
 * ProbeWithFfprobe finds the program with FindOnPath, collects its standard output through
 * RunAndCapture and splits that into lines and fields. The result separates a missing program
 * (`available` false) from a failed run (`error` set).
 */
#include "tools/dvhost/checks/ffprobe_probe.h"
#include "common/posix_io.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// An absent key and an empty value look the same to the caller.
std::string ProbedStream::Field(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

const ProbedStream* ProbeResult::FirstOfType(const std::string& type) const {
    for (const ProbedStream& s : streams) {
        if (s.Field("codec_type") == type) return &s;
    }
    return nullptr;
}

bool FindOnPath(const std::string& program, std::string* found) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // Empty PATH entries, which a shell takes as the current directory, are skipped.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            *found = candidate;
            return true;
        }
    }
    return false;
}

// Returns the program's exit code, or -1 when the pipe or the spawn fails or the program was ended
// by a signal. `output` is cleared first in every case.
int RunAndCapture(const std::vector<std::string>& argv, std::string* output) {
    output->clear();
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Error text is discarded, so it cannot mix with the output to be parsed.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers refer to the strings in `argv`, which outlive the spawn call. The closing null
    // ends the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading, or the pipe would never
    // report its end.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = dvposix::ReadFull(pipeFds[0], buf, sizeof buf);
        if (n > 0) output->append(buf, size_t(n));
        if (n < ssize_t(sizeof buf)) break;  // the end, or an error
    }
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after the output is drained: a child blocked on a full pipe would never exit.
    // It also reaps the child.
    dvposix::RetryOnInterrupt([&] { return waitpid(pid, &status, 0); });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProbeResult ProbeWithFfprobe(const std::string& path) {
    ProbeResult result;
    std::string ffprobe;
    if (!FindOnPath("ffprobe", &ffprobe)) return result;
    result.available = true;
    std::string out;
    // Counting frames makes ffprobe decode the streams, so this takes longer for long files. The
    // p=0 option leaves out the section name, so that each line starts directly with a key.
    const int status = RunAndCapture(
        {ffprobe, "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,codec_name,codec_tag_string,width,height,sample_rate,channels,"
         "nb_read_frames",
         "-of", "compact=p=0", path},
        &out);
    if (status != 0) {
        result.error = "ffprobe could not read the file (exit " + std::to_string(status) + ")";
        return result;
    }
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        ProbedStream stream;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const size_t eq = field.find('=');
            // Splits at the first '=': "width=720" becomes key "width" with value "720", and a
            // later '=' stays in the value. Pieces without one are ignored.
            if (eq != std::string::npos) stream.fields[field.substr(0, eq)] = field.substr(eq + 1);
        }
        result.streams.push_back(std::move(stream));
    }
    // Set even when no stream was listed; it means only that ffprobe exited with 0.
    result.ok = true;
    return result;
}
