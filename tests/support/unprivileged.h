// Checks that need a user's file permissions, also where the tests run as root (as CI does):
// root writes through them.
#pragma once

#include <functional>
#include <string>

namespace dvtest {

// Runs `check` in a forked child and answers its result (0..255), or -1 when it did not exit.
// Run as root, the child first gives `folder` and everything in it to the user nobody and takes
// that user's identity, so the permissions hold for it as they do for a user (a failure to drop
// answers 125). Another user's child runs `check` as it is.
int RunUnprivileged(const std::string& folder, const std::function<int()>& check);

}  // namespace dvtest
