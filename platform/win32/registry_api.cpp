// The Reg* functions over the HKEY_CLASSES_ROOT tree. An open HKEY names a key by its path,
// not by a node of the tree, because the tree is rebuilt whenever the file changes on disk;
// a handle whose key has since been deleted answers ERROR_KEY_DELETED.
#include "platform/win32/registry_store.h"

#include <dv_registry.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace dvwin32 {
namespace {

using KeyPath = std::vector<std::string>;

// Windows limits: 255 characters for a key name, 16383 for a value name.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

class KeyHandles {
public:
    static KeyHandles& Instance() {
        static KeyHandles* handles = new KeyHandles;
        return *handles;
    }

    HKEY Open(KeyPath path) {
        std::lock_guard<std::mutex> guard(m_lock);
        uintptr_t value = m_next;
        m_next += 4;
        m_paths[value] = std::move(path);
        return reinterpret_cast<HKEY>(value);
    }
    // False for a handle that is not open; HKEY_CLASSES_ROOT is the root.
    bool PathOf(HKEY key, KeyPath& path) {
        if (key == HKEY_CLASSES_ROOT) {
            path.clear();
            return true;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_paths.find(reinterpret_cast<uintptr_t>(key));
        if (it == m_paths.end()) return false;
        path = it->second;
        return true;
    }
    bool Close(HKEY key) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_paths.erase(reinterpret_cast<uintptr_t>(key)) != 0;
    }
    void CloseAll() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_paths.clear();
    }

private:
    std::mutex m_lock;
    std::unordered_map<uintptr_t, KeyPath> m_paths;
    // Below the predefined keys (0x80000000 and up), never reused.
    uintptr_t m_next = 0x00200000;
};

// Splits "A\B\C"; empty components (a leading, doubled or trailing backslash) are skipped.
// False for a name Windows would refuse: too long, or holding control characters.
bool SplitSubKey(LPCSTR subKey, KeyPath& parts) {
    if (!subKey) return true;
    const char* start = subKey;
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == 0) {
            if (p > start) {
                if (static_cast<size_t>(p - start) > kMaxKeyName) return false;
                parts.emplace_back(start, p);
            }
            if (*p == 0) return true;
            start = p + 1;
        } else if (static_cast<unsigned char>(*p) < 0x20) {
            return false;
        }
    }
}

// The full path of `subKey` below `key`; an error code when either is unusable.
LONG ResolvePath(HKEY key, LPCSTR subKey, KeyPath& path) {
    if (!KeyHandles::Instance().PathOf(key, path)) return ERROR_INVALID_HANDLE;
    return SplitSubKey(subKey, path) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

std::string NameOrDefault(LPCSTR name) { return name ? std::string(name) : std::string(); }

}  // namespace
}  // namespace dvwin32

using dvwin32::KeyPath;
using dvwin32::RegistryNode;
using dvwin32::RegistryStore;

EXTERN_C LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM,
                                     LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyPath base;
    if (!dvwin32::KeyHandles::Instance().PathOf(key, base)) return ERROR_INVALID_HANDLE;
    KeyPath parts;
    if (!dvwin32::SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
    bool createdAny = false;
    LONG status = RegistryStore::Instance().Modify([&](RegistryNode& root, bool& changed) -> LONG {
        RegistryNode* node = root.Descendant(base);
        if (!node) return ERROR_KEY_DELETED;
        for (const std::string& part : parts) {
            bool created;
            node = &node->ChildOrNew(part, created);
            createdAny = createdAny || created;
        }
        changed = createdAny;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    KeyPath full = base;
    full.insert(full.end(), parts.begin(), parts.end());
    *result = dvwin32::KeyHandles::Instance().Open(full);
    if (disposition) *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

EXTERN_C LONG WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           result, nullptr);
}

EXTERN_C LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyPath path;
    LONG status = dvwin32::ResolvePath(key, subKey, path);
    if (status != ERROR_SUCCESS) return status;
    status = RegistryStore::Instance().Read([&](const RegistryNode& root) -> LONG {
        return root.Descendant(path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (status == ERROR_SUCCESS) *result = dvwin32::KeyHandles::Instance().Open(path);
    return status;
}

EXTERN_C LONG WINAPI RegCloseKey(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    return dvwin32::KeyHandles::Instance().Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

EXTERN_C LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data,
                                    DWORD size) {
    KeyPath path;
    LONG status = dvwin32::ResolvePath(key, nullptr, path);
    if (status != ERROR_SUCCESS) return status;
    if ((!data && size > 0) || (name && std::strlen(name) > dvwin32::kMaxValueName)) return ERROR_INVALID_PARAMETER;
    dvwin32::RegistryValue value;
    value.name = dvwin32::NameOrDefault(name);
    value.type = type;
    if (size > 0) value.data.assign(data, data + size);
    return RegistryStore::Instance().Modify([&](RegistryNode& root, bool& changed) -> LONG {
        RegistryNode* node = root.Descendant(path);
        if (!node) return ERROR_KEY_DELETED;
        changed = node->SetValue(value);
        return ERROR_SUCCESS;
    });
}

// A null `data` asks for the size; a buffer too small answers ERROR_MORE_DATA with the size.
EXTERN_C LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                                      LPDWORD size) {
    KeyPath path;
    LONG status = dvwin32::ResolvePath(key, nullptr, path);
    if (status != ERROR_SUCCESS) return status;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    return RegistryStore::Instance().Read([&](const RegistryNode& root) -> LONG {
        const RegistryNode* node = root.Descendant(path);
        if (!node) return ERROR_KEY_DELETED;
        const dvwin32::RegistryValue* value = node->Value(dvwin32::NameOrDefault(name));
        if (!value) return ERROR_FILE_NOT_FOUND;
        if (type) *type = value->type;
        DWORD length = static_cast<DWORD>(value->data.size());
        if (data) {
            if (*size < length) {
                *size = length;
                return ERROR_MORE_DATA;
            }
            if (length) std::memcpy(data, value->data.data(), length);
        }
        if (size) *size = length;
        return ERROR_SUCCESS;
    });
}

// Subkeys come in case-insensitive order. `nameSize` holds the buffer's size in characters
// with the terminator and comes back as the name's length without it.
EXTERN_C LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD,
                                   LPSTR cls, LPDWORD clsSize, void* lastWrite) {
    KeyPath path;
    LONG status = dvwin32::ResolvePath(key, nullptr, path);
    if (status != ERROR_SUCCESS) return status;
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    return RegistryStore::Instance().Read([&](const RegistryNode& root) -> LONG {
        const RegistryNode* node = root.Descendant(path);
        if (!node) return ERROR_KEY_DELETED;
        if (index >= node->Children().size()) return ERROR_NO_MORE_ITEMS;
        auto it = node->Children().begin();
        std::advance(it, index);
        const std::string& childName = it->second->Name();
        if (*nameSize < childName.size() + 1) return ERROR_MORE_DATA;
        std::memcpy(name, childName.c_str(), childName.size() + 1);
        *nameSize = static_cast<DWORD>(childName.size());
        if (cls && clsSize && *clsSize > 0) cls[0] = 0;
        if (clsSize) *clsSize = 0;
        if (lastWrite) std::memset(lastWrite, 0, 8);  // a FILETIME; times are not kept
        return ERROR_SUCCESS;
    });
}

// As on Windows, a key that still has subkeys is not deleted (ERROR_ACCESS_DENIED).
EXTERN_C LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    KeyPath path;
    LONG status = dvwin32::ResolvePath(key, subKey, path);
    if (status != ERROR_SUCCESS) return status;
    if (path.empty()) return ERROR_ACCESS_DENIED;  // the root itself
    return RegistryStore::Instance().Modify([&](RegistryNode& root, bool& changed) -> LONG {
        KeyPath parentPath(path.begin(), path.end() - 1);
        RegistryNode* parent = root.Descendant(parentPath);
        RegistryNode* target = parent ? parent->Child(path.back()) : nullptr;
        if (!target) return ERROR_FILE_NOT_FOUND;
        if (!target->Children().empty()) return ERROR_ACCESS_DENIED;
        changed = parent->RemoveChild(path.back());
        return ERROR_SUCCESS;
    });
}

EXTERN_C LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
    KeyPath path;
    LONG status = dvwin32::ResolvePath(key, nullptr, path);
    if (status != ERROR_SUCCESS) return status;
    return RegistryStore::Instance().Modify([&](RegistryNode& root, bool& changed) -> LONG {
        RegistryNode* node = root.Descendant(path);
        if (!node) return ERROR_KEY_DELETED;
        changed = node->RemoveValue(dvwin32::NameOrDefault(name));
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

// With a subkey: that key and everything below it. Without one: everything below `key` and
// its values, the key itself staying.
EXTERN_C LONG WINAPI RegDeleteTreeA(HKEY key, LPCSTR subKey) {
    KeyPath base;
    if (!dvwin32::KeyHandles::Instance().PathOf(key, base)) return ERROR_INVALID_HANDLE;
    KeyPath parts;
    if (!dvwin32::SplitSubKey(subKey, parts)) return ERROR_INVALID_PARAMETER;
    return RegistryStore::Instance().Modify([&](RegistryNode& root, bool& changed) -> LONG {
        RegistryNode* node = root.Descendant(base);
        if (!node) return ERROR_KEY_DELETED;
        if (parts.empty()) {
            changed = !node->Children().empty() || !node->Values().empty();
            node->RemoveAll();
            return ERROR_SUCCESS;
        }
        KeyPath parentPath(parts.begin(), parts.end() - 1);
        RegistryNode* parent = node->Descendant(parentPath);
        if (!parent || !parent->RemoveChild(parts.back())) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

EXTERN_C void DvRegistryReset(void) {
    dvwin32::KeyHandles::Instance().CloseAll();
    RegistryStore::Instance().Reset();
}

EXTERN_C LONG DvRegistryBeginUpdate(void) { return RegistryStore::Instance().BeginUpdate(); }

EXTERN_C void DvRegistryEndUpdate(void) { RegistryStore::Instance().EndUpdate(); }

EXTERN_C const char* DvRegistryPath(void) {
    thread_local std::string path;
    path = RegistryStore::Instance().Path();
    return path.c_str();
}
