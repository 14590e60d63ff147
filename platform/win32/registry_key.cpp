#include "platform/win32/registry_key.h"

namespace dv {

std::string FoldName(const std::string& name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

RegistryKey* RegistryKey::Child(const std::string& name) const {
    auto it = m_children.find(FoldName(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

RegistryKey& RegistryKey::ChildOrNew(const std::string& name, bool& created) {
    std::unique_ptr<RegistryKey>& slot = m_children[FoldName(name)];
    created = !slot;
    if (created) slot.reset(new RegistryKey(name));
    return *slot;
}

bool RegistryKey::RemoveChild(const std::string& name) { return m_children.erase(FoldName(name)) != 0; }

void RegistryKey::RemoveAll() {
    m_children.clear();
    m_values.clear();
}

RegistryKey* RegistryKey::Descendant(const std::vector<std::string>& path) {
    RegistryKey* key = this;
    for (const std::string& part : path) {
        key = key->Child(part);
        if (!key) return nullptr;
    }
    return key;
}

const RegistryKey* RegistryKey::Descendant(const std::vector<std::string>& path) const {
    return const_cast<RegistryKey*>(this)->Descendant(path);
}

const RegistryValue* RegistryKey::Value(const std::string& name) const {
    auto it = m_values.find(FoldName(name));
    return it == m_values.end() ? nullptr : &it->second;
}

bool RegistryKey::SetValue(RegistryValue value) {
    std::string folded = FoldName(value.name);
    auto it = m_values.find(folded);
    if (it != m_values.end() && it->second.type == value.type && it->second.data == value.data) return false;
    if (it != m_values.end()) value.name = it->second.name;  // keeps the first spelling
    m_values[folded] = std::move(value);
    return true;
}

bool RegistryKey::RemoveValue(const std::string& name) { return m_values.erase(FoldName(name)) != 0; }

std::unique_ptr<RegistryKey> RegistryKey::Clone() const {
    std::unique_ptr<RegistryKey> copy(new RegistryKey(m_name));
    copy->m_values = m_values;
    for (const auto& child : m_children) copy->m_children[child.first] = child.second->Clone();
    return copy;
}

}  // namespace dv
