#include "platform/dshow/filter_registry_store.h"

#include "platform/support/registry_key.h"
#include "platform/support/text_convert.h"

#include <algorithm>

namespace dvdshow {

// {DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}
const GUID kFilterCategoryList = {
    0xDA4E3DA0, 0xD07D, 0x11D0, {0xBD, 0x50, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

namespace {

constexpr const char* kFriendlyName = "FriendlyName";
constexpr const char* kClsid = "CLSID";
constexpr const char* kFilterData = "FilterData";
constexpr const char* kMerit = "Merit";

std::string CategoryInstanceRoot(REFGUID category) {
    return "CLSID\\" + dvsupport::GuidRegistryString(category) + "\\Instance";
}

bool ReadInstance(const dvsupport::RegistryKey& key, REFGUID category, const std::string& instance,
                  FilterInstance* filter) {
    std::string clsidText;
    if (!key.ReadString(kClsid, &clsidText) || !dvsupport::RegistryStringToGuid(clsidText, &filter->clsid))
        return false;
    filter->category = category;
    filter->instance = instance;
    std::string name;
    key.ReadString(kFriendlyName, &name);
    filter->friendlyName = dvsupport::Utf8ToUtf16(name);
    std::vector<BYTE> data;
    filter->hasFilterData = key.ReadBinary(kFilterData, &data) &&
                            SUCCEEDED(DecodeFilterData(data.data(), data.size(), &filter->data));
    return true;
}

}  // namespace

bool IsValidInstanceName(const std::string& instance) {
    return !instance.empty() && instance.size() < 256 &&
           instance.find('\\') == std::string::npos;
}

std::string FilterRegistryStore::InstancePath(REFGUID category, const std::string& instance) {
    return CategoryInstanceRoot(category) + "\\" + instance;
}

HRESULT FilterRegistryStore::Write(const FilterInstance& filter) {
    if (!IsValidInstanceName(filter.instance)) return E_INVALIDARG;
    const std::string path = InstancePath(filter.category, filter.instance);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());  // a re-registration leaves nothing stale
    dvsupport::RegistryKey key;
    if (key.Create(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return VFW_E_BAD_KEY;
    if (key.WriteString(kFriendlyName, dvsupport::Utf16ToUtf8(filter.friendlyName.c_str())) != ERROR_SUCCESS ||
        key.WriteString(kClsid, dvsupport::GuidRegistryString(filter.clsid)) != ERROR_SUCCESS ||
        key.WriteBinary(kFilterData, EncodeFilterData(filter.data)) != ERROR_SUCCESS)
        return VFW_E_BAD_KEY;
    return S_OK;
}

HRESULT FilterRegistryStore::Remove(REFGUID category, const std::string& instance) {
    if (!IsValidInstanceName(instance)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const std::string path = InstancePath(category, instance);
    dvsupport::RegistryKey probe;
    if (probe.Open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    probe.Close();
    const LONG result = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(result);
}

HRESULT FilterRegistryStore::Read(REFGUID category, const std::string& instance,
                                  FilterInstance* filter) {
    if (!IsValidInstanceName(instance)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    dvsupport::RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, InstancePath(category, instance)) != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    FilterInstance read;
    if (!ReadInstance(key, category, instance, &read)) return VFW_E_BAD_KEY;
    *filter = std::move(read);
    return S_OK;
}

std::vector<FilterInstance> FilterRegistryStore::ReadCategory(REFGUID category) {
    std::vector<FilterInstance> filters;
    dvsupport::RegistryKey root;
    if (root.Open(HKEY_CLASSES_ROOT, CategoryInstanceRoot(category)) != ERROR_SUCCESS)
        return filters;
    for (const std::string& instance : root.SubkeyNames()) {
        dvsupport::RegistryKey key;
        if (key.Open(root.Get(), instance) != ERROR_SUCCESS) continue;
        FilterInstance filter;
        if (ReadInstance(key, category, instance, &filter)) filters.push_back(std::move(filter));
    }
    return filters;
}

HRESULT FilterRegistryStore::WriteCategory(REFGUID category, DWORD merit,
                                           const std::u16string& description) {
    dvsupport::RegistryKey key;
    if (key.Create(HKEY_CLASSES_ROOT,
                   InstancePath(kFilterCategoryList, dvsupport::GuidRegistryString(category))) !=
        ERROR_SUCCESS)
        return VFW_E_BAD_KEY;
    if (key.WriteString(kFriendlyName, dvsupport::Utf16ToUtf8(description.c_str())) != ERROR_SUCCESS ||
        key.WriteString(kClsid, dvsupport::GuidRegistryString(category)) != ERROR_SUCCESS ||
        key.WriteDword(kMerit, merit) != ERROR_SUCCESS)
        return VFW_E_BAD_KEY;
    return S_OK;
}

std::vector<GUID> FilterRegistryStore::FilterCategories() {
    std::vector<GUID> categories = {CLSID_LegacyAmFilterCategory};
    dvsupport::RegistryKey root;
    if (root.Open(HKEY_CLASSES_ROOT, CategoryInstanceRoot(kFilterCategoryList)) != ERROR_SUCCESS)
        return categories;
    for (const std::string& instance : root.SubkeyNames()) {
        GUID category;
        if (dvsupport::RegistryStringToGuid(instance, &category) &&
            std::find(categories.begin(), categories.end(), category) == categories.end())
            categories.push_back(category);
    }
    return categories;
}

DWORD FilterRegistryStore::CategoryMerit(REFGUID category) {
    dvsupport::RegistryKey key;
    DWORD merit = MERIT_NORMAL;
    if (key.Open(HKEY_CLASSES_ROOT,
                 InstancePath(kFilterCategoryList, dvsupport::GuidRegistryString(category))) ==
        ERROR_SUCCESS)
        key.ReadDword(kMerit, &merit);
    return merit;
}

}  // namespace dvdshow
