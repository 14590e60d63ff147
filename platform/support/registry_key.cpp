#include "platform/support/registry_key.h"

#include <utility>

namespace dvsupport {

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        Close();
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

LONG RegistryKey::Open(HKEY parent, const std::string& path, REGSAM access) {
    Close();
    return RegOpenKeyExA(parent, path.c_str(), 0, access, &key_);
}

LONG RegistryKey::Create(HKEY parent, const std::string& path) {
    Close();
    return RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key_, nullptr);
}

void RegistryKey::Close() {
    if (HKEY key = std::exchange(key_, nullptr)) RegCloseKey(key);
}

LONG RegistryKey::WriteString(const char* name, const std::string& text) {
    return RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD(text.size() + 1));
}

LONG RegistryKey::WriteBinary(const char* name, const std::vector<BYTE>& data) {
    return RegSetValueExA(key_, name, 0, REG_BINARY, data.data(), DWORD(data.size()));
}

LONG RegistryKey::WriteDword(const char* name, DWORD value) {
    return RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value));
}

bool RegistryKey::ReadValue(const char* name, DWORD* type, std::vector<BYTE>* data) const {
    if (!key_) return false;
    DWORD size = 0;
    if (RegQueryValueExA(key_, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    data->assign(size, 0);
    if (size == 0) return true;
    if (RegQueryValueExA(key_, name, nullptr, type, data->data(), &size) != ERROR_SUCCESS)
        return false;
    data->resize(size);
    return true;
}

bool RegistryKey::ReadString(const char* name, std::string* text) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadValue(name, &type, &data) || type != REG_SZ) return false;
    while (!data.empty() && data.back() == 0) data.pop_back();
    text->assign(data.begin(), data.end());
    return true;
}

bool RegistryKey::ReadBinary(const char* name, std::vector<BYTE>* data) const {
    DWORD type = REG_NONE;
    return ReadValue(name, &type, data) && type == REG_BINARY;
}

bool RegistryKey::ReadDword(const char* name, DWORD* value) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadValue(name, &type, &data) || type != REG_DWORD || data.size() != sizeof(DWORD))
        return false;
    *value = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    return true;
}

std::vector<std::string> RegistryKey::SubkeyNames() const {
    std::vector<std::string> names;
    if (!key_) return names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

}  // namespace dvsupport
