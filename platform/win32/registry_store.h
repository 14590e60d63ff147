// The registry file and the tree read from it (see dv_registry.h for the behaviour callers
// see). Every call looks at the file again, so the tree is never older than the file.
// Thread-safe: one lock serialises every reader and writer of the process.
#pragma once

#include "platform/win32/registry_node.h"

#include <functional>

namespace dvwin32 {

class RegistryStore {
public:
    static RegistryStore& Instance();

    // Runs `read` over the tree as the file holds it now.
    LONG Read(const std::function<LONG(const RegistryNode& root)>& read);

    // Runs `change` on a copy of the current tree; when it answers ERROR_SUCCESS and says it
    // changed something, the copy is written to the file atomically and only then replaces
    // the tree. A failed write leaves file and tree as they were.
    LONG Modify(const std::function<LONG(RegistryNode& root, bool& changed)>& change);

    // Holds the inter-process lock that every change takes until the matching EndUpdate, so
    // that the changes in between are one update to other processes. Nests.
    LONG BeginUpdate();
    void EndUpdate();

    void Reset();
    std::string Path();
};

}  // namespace dvwin32
