// Resources of a Linux module: the table it exports as DvModuleResources (dv_resources.h).
// An HRSRC is the address of an entry of that table and is checked against the table before
// use; LoadResource's HGLOBAL is the data itself, so LockResource only hands it back.
#include "platform/win32/module_table.h"

#include <dv_resources.h>

#include <cstdlib>
#include <strings.h>

namespace dvwin32 {
namespace {

constexpr WORD kDefaultLanguage = 1033;  // en-US, for entries that leave the language at 0

struct ResourceTable {
    const DvResourceEntry* entries = nullptr;
    uint32_t count = 0;
};

ResourceTable TableOf(HMODULE module) {
    ResourceTable table;
    auto get = reinterpret_cast<DvModuleResourcesFn>(OwnSymbol(module, DV_MODULE_RESOURCES_SYMBOL));
    if (get) table.entries = get(&table.count);
    if (!table.entries) table.count = 0;
    return table;
}

// A resource name or type: an integer id (MAKEINTRESOURCE or "#123") or a string compared
// without regard to case, as Windows stores them upper-cased.
struct ResourceKey {
    bool isId = false;
    WORD id = 0;
    const char* text = nullptr;
};

ResourceKey KeyFrom(LPCSTR value) {
    ResourceKey key;
    if (IS_INTRESOURCE(value)) {
        key.isId = true;
        key.id = static_cast<WORD>(reinterpret_cast<uintptr_t>(value));
    } else if (value[0] == '#') {
        key.isId = true;
        key.id = static_cast<WORD>(std::strtoul(value + 1, nullptr, 10));
    } else {
        key.text = value;
    }
    return key;
}

bool Matches(const ResourceKey& key, const char* entryText, uint16_t entryId) {
    if (key.isId) return !entryText && entryId == key.id;
    return entryText && strcasecmp(entryText, key.text) == 0;
}

WORD LanguageOf(const DvResourceEntry& entry) { return entry.language ? entry.language : kDefaultLanguage; }

// `anyLanguage` takes the first entry whatever its language (FindResourceA, or language 0).
HRSRC Find(HMODULE module, LPCSTR type, LPCSTR name, WORD language, bool anyLanguage) {
    if (!module) module = MainModule();
    if (!IsKnownModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ResourceTable table = TableOf(module);
    if (table.count == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);  // the module carries no resources at all
        return nullptr;
    }
    ResourceKey typeKey = KeyFrom(type), nameKey = KeyFrom(name);
    bool typeSeen = false, nameSeen = false;
    for (uint32_t i = 0; i < table.count; ++i) {
        const DvResourceEntry& entry = table.entries[i];
        if (!Matches(typeKey, entry.typeName, entry.typeId)) continue;
        typeSeen = true;
        if (!Matches(nameKey, entry.name, entry.nameId)) continue;
        nameSeen = true;
        if (anyLanguage || LanguageOf(entry) == language) {
            return reinterpret_cast<HRSRC>(const_cast<DvResourceEntry*>(&entry));
        }
    }
    SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                           : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
}

// The entry behind a resource handle, when it is one of the module's own.
const DvResourceEntry* EntryOf(HMODULE module, HRSRC resource) {
    if (!module) module = MainModule();
    if (!resource || !IsKnownModule(module)) return nullptr;
    ResourceTable table = TableOf(module);
    auto* entry = reinterpret_cast<const DvResourceEntry*>(resource);
    for (uint32_t i = 0; i < table.count; ++i) {
        if (&table.entries[i] == entry) return entry;
    }
    return nullptr;
}

}  // namespace
}  // namespace dvwin32

EXTERN_C HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    return dvwin32::Find(module, type, name, 0, true);
}

EXTERN_C HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    return dvwin32::Find(module, type, name, language, language == 0);
}

EXTERN_C HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
    const DvResourceEntry* entry = dvwin32::EntryOf(module, resource);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return const_cast<void*>(entry->data);
}

EXTERN_C LPVOID WINAPI LockResource(HGLOBAL resource) { return resource; }

EXTERN_C DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
    const DvResourceEntry* entry = dvwin32::EntryOf(module, resource);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return entry->size;
}
