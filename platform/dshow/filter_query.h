// Which registered filters meet a set of pin requirements, best merit first. This is the
// search behind IFilterMapper2::EnumMatchingFilters and IFilterMapper::EnumMatchingFilters,
// and the graph's intelligent connection asks it directly.
#pragma once

#include "platform/dshow/filter_registry_store.h"

#include <vector>

namespace dvdshow {

struct PinRequirement {
    bool needed = false;                      // the filter must have such a pin
    std::vector<RegisteredMediaType> types;   // empty: any type; GUID_NULL members: any
    bool typesGiven = false;                  // a null type list means "do not care"
    const REGPINMEDIUM* medium = nullptr;     // null: any medium
    const CLSID* category = nullptr;          // null: any pin category
    bool rendered = false;                    // inputs only: the pin must render its stream

    bool Constrains() const { return needed || typesGiven || medium || category || rendered; }
};

struct FilterQuery {
    bool exactMatch = false;  // false: a registered GUID_NULL / no medium / no category is a wildcard
    DWORD minimumMerit = 0;
    PinRequirement input;
    PinRequirement output;
};

// True when the registered filter satisfies the query (merit and pins).
bool FilterMatches(const FilterQuery& query, const FilterData& data);

// Searches every filter category; each class appears once, with the registration of highest
// merit, in decreasing merit order (registry order among equals).
std::vector<FilterInstance> FindMatchingFilters(const FilterQuery& query);

}  // namespace dvdshow
