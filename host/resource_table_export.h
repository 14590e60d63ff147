// The Linux form of a module's resources: the table of dv_resources.h, built from the module's
// constant ModuleResource list the first time the loader asks for it.
#pragma once

#include <dv_resources.h>

#include <array>
#include <cstddef>

#include "host/module_resource.h"

namespace host {

template <size_t N>
std::array<DvResourceEntry, N> ToResourceEntries(const ModuleResource (&resources)[N]) {
    std::array<DvResourceEntry, N> entries{};
    for (size_t i = 0; i < N; ++i) {
        const ModuleResource& r = resources[i];
        entries[i] = DvResourceEntry{r.typeName, r.typeId, nullptr, r.nameId, r.language, r.data,
                                     r.size};
    }
    return entries;
}

}  // namespace host
