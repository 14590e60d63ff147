#include "platform/win32/registry_node.h"

namespace dvwin32 {

std::string FoldName(const std::string& name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

RegistryNode* RegistryNode::Child(const std::string& name) const {
    auto it = m_children.find(FoldName(name));
    return it == m_children.end() ? nullptr : it->second.get();
}

RegistryNode& RegistryNode::ChildOrNew(const std::string& name, bool& created) {
    std::unique_ptr<RegistryNode>& slot = m_children[FoldName(name)];
    created = !slot;
    if (created) slot.reset(new RegistryNode(name));
    return *slot;
}

bool RegistryNode::RemoveChild(const std::string& name) { return m_children.erase(FoldName(name)) != 0; }

void RegistryNode::RemoveAll() {
    m_children.clear();
    m_values.clear();
}

RegistryNode* RegistryNode::Descendant(const std::vector<std::string>& path) {
    RegistryNode* key = this;
    for (const std::string& part : path) {
        key = key->Child(part);
        if (!key) return nullptr;
    }
    return key;
}

const RegistryNode* RegistryNode::Descendant(const std::vector<std::string>& path) const {
    return const_cast<RegistryNode*>(this)->Descendant(path);
}

const RegistryValue* RegistryNode::Value(const std::string& name) const {
    auto it = m_values.find(FoldName(name));
    return it == m_values.end() ? nullptr : &it->second;
}

bool RegistryNode::SetValue(RegistryValue value) {
    std::string folded = FoldName(value.name);
    auto it = m_values.find(folded);
    if (it != m_values.end() && it->second.type == value.type && it->second.data == value.data) return false;
    if (it != m_values.end()) value.name = it->second.name;  // keeps the first spelling
    m_values[folded] = std::move(value);
    return true;
}

bool RegistryNode::RemoveValue(const std::string& name) { return m_values.erase(FoldName(name)) != 0; }

std::unique_ptr<RegistryNode> RegistryNode::Clone() const {
    std::unique_ptr<RegistryNode> copy(new RegistryNode(m_name));
    copy->m_values = m_values;
    for (const auto& child : m_children) copy->m_children[child.first] = child.second->Clone();
    return copy;
}

}  // namespace dvwin32
