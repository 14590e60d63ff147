#include "tests/support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace dvtest {
namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCouldNotDrop = 125;

bool GiveToNobody(const std::string& folder) {
    std::error_code ec;
    if (lchown(folder.c_str(), kNobody, kNobody) != 0) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (lchown(it->path().c_str(), kNobody, kNobody) != 0) return false;
    }
    return !ec;
}

bool BecomeNobody() {
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
           geteuid() == kNobody;
}

}  // namespace

int RunUnprivileged(const std::string& folder, const std::function<int()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && !(GiveToNobody(folder) && BecomeNobody())) _exit(kCouldNotDrop);
        _exit(check() & 0xFF);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace dvtest
