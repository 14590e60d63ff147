#include "platform/dshow/filter_query.h"

#include <algorithm>

namespace dvdshow {
namespace {

bool GuidMatches(const GUID& wanted, const GUID& registered, bool exact) {
    if (wanted == GUID_NULL) return true;
    if (!exact && registered == GUID_NULL) return true;
    return wanted == registered;
}

bool TypesMatch(const PinRequirement& requirement, const RegisteredPin& pin, bool exact) {
    if (!requirement.typesGiven) return true;
    // Documented: a pin that registered no media types never matches a type request.
    for (const RegisteredMediaType& registered : pin.types)
        for (const RegisteredMediaType& wanted : requirement.types)
            if (GuidMatches(wanted.major, registered.major, exact) &&
                GuidMatches(wanted.sub, registered.sub, exact))
                return true;
    return false;
}

bool MediumMatches(const PinRequirement& requirement, const RegisteredPin& pin, bool exact) {
    if (!requirement.medium) return true;
    if (!exact && pin.mediums.empty()) return true;
    for (const RegisteredMedium& medium : pin.mediums)
        if (medium.medium == requirement.medium->clsMedium &&
            medium.dw1 == requirement.medium->dw1 && medium.dw2 == requirement.medium->dw2)
            return true;
    return false;
}

bool CategoryMatches(const PinRequirement& requirement, const RegisteredPin& pin, bool exact) {
    if (!requirement.category) return true;
    if (!pin.hasCategory) return !exact;
    return pin.category == *requirement.category;
}

bool PinSatisfies(const PinRequirement& requirement, const RegisteredPin& pin, bool exact,
                  bool input) {
    if (input && requirement.rendered && !pin.IsRendered()) return false;
    return TypesMatch(requirement, pin, exact) && MediumMatches(requirement, pin, exact) &&
           CategoryMatches(requirement, pin, exact);
}

bool HasPinSatisfying(const PinRequirement& requirement, const FilterData& data, bool output,
                      bool exact) {
    if (!requirement.Constrains()) return true;
    return std::any_of(data.pins.begin(), data.pins.end(), [&](const RegisteredPin& pin) {
        return pin.IsOutput() == output && PinSatisfies(requirement, pin, exact, !output);
    });
}

}  // namespace

bool FilterMatches(const FilterQuery& query, const FilterData& data) {
    return data.merit >= query.minimumMerit &&
           HasPinSatisfying(query.input, data, false, query.exactMatch) &&
           HasPinSatisfying(query.output, data, true, query.exactMatch);
}

std::vector<FilterInstance> FindMatchingFilters(const FilterQuery& query) {
    std::vector<FilterInstance> found;
    for (const GUID& category : FilterRegistryStore::FilterCategories()) {
        // Documented: above MERIT_DO_NOT_USE, categories of that merit or less are skipped.
        if (query.minimumMerit > MERIT_DO_NOT_USE &&
            FilterRegistryStore::CategoryMerit(category) <= MERIT_DO_NOT_USE)
            continue;
        for (FilterInstance& filter : FilterRegistryStore::ReadCategory(category)) {
            if (!filter.hasFilterData || !FilterMatches(query, filter.data)) continue;
            auto same = std::find_if(found.begin(), found.end(), [&](const FilterInstance& seen) {
                return seen.clsid == filter.clsid;
            });
            if (same == found.end())
                found.push_back(std::move(filter));
            else if (filter.data.merit > same->data.merit)
                *same = std::move(filter);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const FilterInstance& a, const FilterInstance& b) {
        return a.data.merit > b.data.merit;
    });
    return found;
}

}  // namespace dvdshow
