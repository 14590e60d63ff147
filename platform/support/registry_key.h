// An open registry key that closes itself, with the value forms the filter registration uses.
// Strings are UTF-8 (the ANSI registry calls), stored with their terminator as Windows does.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dvsupport {

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Close(); }
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    LONG Open(HKEY parent, const std::string& path, REGSAM access = KEY_READ);
    LONG Create(HKEY parent, const std::string& path);
    void Close();
    bool IsOpen() const { return key_ != nullptr; }
    HKEY Get() const { return key_; }

    LONG WriteString(const char* name, const std::string& text);
    LONG WriteBinary(const char* name, const std::vector<BYTE>& data);
    LONG WriteDword(const char* name, DWORD value);

    // Reads a value of any type; false when it does not exist.
    bool ReadValue(const char* name, DWORD* type, std::vector<BYTE>* data) const;
    bool ReadString(const char* name, std::string* text) const;
    bool ReadBinary(const char* name, std::vector<BYTE>* data) const;
    bool ReadDword(const char* name, DWORD* value) const;

    std::vector<std::string> SubkeyNames() const;

private:
    HKEY key_ = nullptr;
};

}  // namespace dvsupport
