// What the filter mapper knows about a registered filter's pins, and the byte record it keeps
// in the registry value "FilterData" of the filter's instance key. The record is our own
// little-endian encoding: a header, then per pin a fixed part followed by its name, the name
// of the pin it connects to, its media types and its mediums.
#pragma once

#include <dshow.h>

#include <string>
#include <vector>

namespace dvdshow {

struct RegisteredMediaType {
    GUID major;  // GUID_NULL registers "any"
    GUID sub;
};

struct RegisteredMedium {
    GUID medium;
    DWORD dw1;
    DWORD dw2;
};

struct RegisteredPin {
    std::u16string name;  // pins registered through IFilterMapper carry names
    DWORD flags = 0;      // REG_PINFLAG_B_*
    UINT instances = 0;
    std::vector<RegisteredMediaType> types;
    std::vector<RegisteredMedium> mediums;
    bool hasCategory = false;
    GUID category = GUID_NULL;
    GUID connectsToFilter = GUID_NULL;
    std::u16string connectsToPin;

    bool IsOutput() const { return (flags & REG_PINFLAG_B_OUTPUT) != 0; }
    bool IsRendered() const { return (flags & REG_PINFLAG_B_RENDERER) != 0; }
};

struct FilterData {
    DWORD merit = 0;
    std::vector<RegisteredPin> pins;
};

std::vector<BYTE> EncodeFilterData(const FilterData& data);

// Refuses (E_INVALIDARG) a record that is truncated, has a foreign header or counts that the
// bytes cannot hold; `data` is only written on success.
HRESULT DecodeFilterData(const BYTE* bytes, size_t size, FilterData* data);

// The pins of a REGFILTER2 (version 1 or 2) as the mapper stores them.
HRESULT PinsFromRegFilter2(const REGFILTER2& filter, std::vector<RegisteredPin>* pins);

}  // namespace dvdshow
