// The in-memory registry tree: keys with named subkeys and typed values. Names compare
// without regard to ASCII case, as Windows key and value names do; each keeps the spelling
// it was created with.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dvwin32 {

// Key and value names in the case-folded form the maps are ordered by.
std::string FoldName(const std::string& name);

struct RegistryValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    bool operator==(const RegistryValue& other) const {
        return name == other.name && type == other.type && data == other.data;
    }
};

class RegistryNode {
public:
    explicit RegistryNode(std::string name) : m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }

    // The child named `name` (any case), null if none.
    RegistryNode* Child(const std::string& name) const;
    // The existing child, or a new one; `created` tells which.
    RegistryNode& ChildOrNew(const std::string& name, bool& created);
    // False when there is no such child.
    bool RemoveChild(const std::string& name);
    void RemoveAll();
    // The descendant at `path` (components relative to this key), null if any is missing.
    RegistryNode* Descendant(const std::vector<std::string>& path);
    const RegistryNode* Descendant(const std::vector<std::string>& path) const;

    // Subkeys and values in their case-insensitive order.
    const std::map<std::string, std::unique_ptr<RegistryNode>>& Children() const { return m_children; }
    const std::map<std::string, RegistryValue>& Values() const { return m_values; }

    const RegistryValue* Value(const std::string& name) const;
    // True when the value was added or differs from what was there.
    bool SetValue(RegistryValue value);
    bool RemoveValue(const std::string& name);

    std::unique_ptr<RegistryNode> Clone() const;

private:
    std::string m_name;
    std::map<std::string, std::unique_ptr<RegistryNode>> m_children;  // by folded name
    std::map<std::string, RegistryValue> m_values;                   // by folded name
};

}  // namespace dvwin32
