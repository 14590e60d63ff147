#include "platform/dshow/graph_filter_list.h"

#include <algorithm>
#include <cstdio>

namespace dvdshow {
namespace {

constexpr size_t kMaxNameUnits = MAX_FILTER_NAME - 1;  // FILTER_INFO keeps the terminator
constexpr int kMaxVariants = 9999;
constexpr size_t kSuffixUnits = 5;  // " 0001"
const std::u16string kGeneratedBase = u"Filter";

std::u16string NumberedVariant(const std::u16string& base, int number) {
    char digits[8];
    std::snprintf(digits, sizeof(digits), " %04d", number);
    // The base is shortened to make room for the suffix: with a limit of 127 units, at most 122
    // are kept and the 5 of " 0001" fill the rest. Short bases stay whole.
    std::u16string name = base.substr(0, kMaxNameUnits - kSuffixUnits);
    for (const char* c = digits; *c; ++c) name.push_back(char16_t(*c));
    return name;
}

}  // namespace

HRESULT GraphFilterList::ChooseName(LPCWSTR requested, std::u16string* chosen) const {
    const bool generated = requested == nullptr;
    std::u16string base = generated ? kGeneratedBase : std::u16string(requested);
    // Cutting before the first lookup matters, since two long names that differ only beyond the
    // limit would otherwise end up equal unnoticed.
    if (base.size() > kMaxNameUnits) base.resize(kMaxNameUnits);
    if (!NameTaken(base)) {
        *chosen = base;
        return S_OK;
    }
    // If "Filter" and "Filter 0001" are taken, the result is "Filter 0002". For a null request
    // this is plain S_OK, because no name of the caller's was altered.
    for (int number = 1; number <= kMaxVariants; ++number) {
        std::u16string candidate = NumberedVariant(base, number);
        if (NameTaken(candidate)) continue;
        *chosen = std::move(candidate);
        return generated ? S_OK : VFW_S_DUPLICATE_NAME;
    }
    return VFW_E_DUPLICATE_NAME;
}

void GraphFilterList::Add(IBaseFilter* filter, std::u16string name) {
    entries_.push_back({ComPtr<IBaseFilter>::Share(filter), std::move(name)});
    ++version_;
}

bool GraphFilterList::Remove(IBaseFilter* filter) {
    auto found = Find(filter);
    // An unknown filter leaves the version alone, so existing enumerators stay in sync.
    if (found == entries_.end()) return false;
    entries_.erase(found);
    ++version_;
    return true;
}

bool GraphFilterList::Contains(IBaseFilter* filter) const { return Find(filter) != entries_.end(); }

ComPtr<IBaseFilter> GraphFilterList::FindByName(const std::u16string& name) const {
    for (const Entry& entry : entries_)
        if (entry.name == name) return entry.filter;
    return ComPtr<IBaseFilter>();
}

// The copies hold their own references, so callers can go on using the filters after the list
// changes.
std::vector<ComPtr<IBaseFilter>> GraphFilterList::Snapshot() const {
    std::vector<ComPtr<IBaseFilter>> filters;
    for (const Entry& entry : entries_) filters.push_back(entry.filter);
    return filters;
}

bool GraphFilterList::NameTaken(const std::u16string& name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.name == name; });
}

// One COM object can expose differing interface pointers, so both sides are reduced to their
// canonical IUnknown before comparing.
std::vector<GraphFilterList::Entry>::const_iterator GraphFilterList::Find(IBaseFilter* filter) const {
    IUnknown* identity = CanonicalUnknown(filter);
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return CanonicalUnknown(entry.filter.Get()) == identity;
    });
}

}  // namespace dvdshow
