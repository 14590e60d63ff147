#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace dvtest {
namespace {

void MakeWritable(const std::filesystem::path& folder) {
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
    }
}

}  // namespace

TempDir::TempDir() {
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "dvsuite-test-XXXXXX").string();
    if (mkdtemp(&pattern[0])) m_path = pattern;
}

TempDir::~TempDir() {
    if (m_path.empty()) return;
    chmod(m_path.c_str(), 0755);
    MakeWritable(m_path);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    TempDir scratch;
    if (scratch.Path().empty()) return result;
    const std::string errPath = scratch.File("stderr");
    FILE* pipe = popen((command + " 2>" + ShellQuote(errPath)).c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return result;
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

}  // namespace dvtest
