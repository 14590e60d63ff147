// The registry side of the filter mapper. A registered filter is an instance key of its
// category, as Windows lays it out:
//   HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{instance}
//     FriendlyName  REG_SZ      the filter's name
//     CLSID         REG_SZ      the filter's class identifier in registry form
//     FilterData    REG_BINARY  merit and pins (filter_data_codec.h)
// Categories themselves are instance keys of the category list (kFilterCategoryList), with a
// Merit value. Every call opens the registry afresh, so several mappers in one process (or a
// module registering itself meanwhile) always see one state.
#pragma once

#include "platform/dshow/filter_data_codec.h"

#include <string>
#include <vector>

namespace dvdshow {

// CLSID_ActiveMovieCategories: the category whose instances are the filter categories.
extern const GUID kFilterCategoryList;

struct FilterInstance {
    GUID category = GUID_NULL;
    std::string instance;  // the instance key's name
    CLSID clsid = GUID_NULL;
    std::u16string friendlyName;
    bool hasFilterData = false;  // device categories may hold instances without pin data
    FilterData data;
};

class FilterRegistryStore {
public:
    static std::string InstancePath(REFGUID category, const std::string& instance);

    // Writes the instance key afresh: any earlier entry of that instance is replaced whole.
    static HRESULT Write(const FilterInstance& filter);
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there is no such instance.
    static HRESULT Remove(REFGUID category, const std::string& instance);
    static HRESULT Read(REFGUID category, const std::string& instance, FilterInstance* filter);
    // Every instance of the category that names a class; damaged pin data is left out
    // (hasFilterData false) rather than failing the whole category.
    static std::vector<FilterInstance> ReadCategory(REFGUID category);

    static HRESULT WriteCategory(REFGUID category, DWORD merit, const std::u16string& description);
    // The categories searched for matching filters: the legacy filter category and every
    // category in the category list.
    static std::vector<GUID> FilterCategories();
    // Merit of a listed category; unlisted ones count as MERIT_NORMAL.
    static DWORD CategoryMerit(REFGUID category);
};

// A registry instance name must be a single key name.
bool IsValidInstanceName(const std::string& instance);

}  // namespace dvdshow
