#include "platform/dshow/filter_data_codec.h"

#include <cstddef>
#include <cstring>

namespace dvdshow {
namespace {

#pragma pack(push, 1)
struct FilterDataHeader {
    DWORD magic;
    DWORD version;
    DWORD merit;
    DWORD pinCount;
};
struct PinRecord {
    DWORD flags;
    DWORD instances;
    DWORD typeCount;
    DWORD mediumCount;
    DWORD nameUnits;           // UTF-16 code units that follow, no terminator
    DWORD connectsToPinUnits;  // likewise, after the name
    DWORD hasCategory;
    GUID category;
    GUID connectsToFilter;
};
struct MediaTypeRecord {
    GUID major;
    GUID sub;
};
struct MediumRecord {
    GUID medium;
    DWORD dw1;
    DWORD dw2;
};
#pragma pack(pop)

static_assert(sizeof(FilterDataHeader) == 16, "header is 16 bytes");
static_assert(offsetof(FilterDataHeader, merit) == 8, "merit at 8");
static_assert(offsetof(FilterDataHeader, pinCount) == 12, "pin count at 12");
static_assert(offsetof(PinRecord, nameUnits) == 16, "name length at 16");
static_assert(offsetof(PinRecord, category) == 28, "category at 28");
static_assert(offsetof(PinRecord, connectsToFilter) == 44, "connects-to filter at 44");
static_assert(sizeof(PinRecord) == 60, "pin record is 60 bytes");
static_assert(sizeof(MediaTypeRecord) == 32, "media type record is 32 bytes");
static_assert(offsetof(MediumRecord, dw1) == 16, "medium dw1 at 16");
static_assert(sizeof(MediumRecord) == 24, "medium record is 24 bytes");

constexpr DWORD kMagic = 0x44465644;  // "DVFD"
constexpr DWORD kVersion = 1;
// Bounds far above any real filter, so a damaged record cannot ask for absurd allocations.
constexpr DWORD kMaxPins = 256;
constexpr DWORD kMaxTypesPerPin = 1024;
constexpr DWORD kMaxNameUnits = 1024;

void Append(std::vector<BYTE>& out, const void* data, size_t size) {
    const auto* bytes = static_cast<const BYTE*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

class RecordReader {
public:
    RecordReader(const BYTE* bytes, size_t size) : bytes_(bytes), left_(size) {}
    bool Read(void* target, size_t size) {
        if (size > left_) return false;
        std::memcpy(target, bytes_, size);
        bytes_ += size;
        left_ -= size;
        return true;
    }
    bool ReadText(DWORD units, std::u16string* text) {
        if (units > kMaxNameUnits || size_t(units) * 2 > left_) return false;
        text->resize(units);
        return Read(&(*text)[0], size_t(units) * 2);
    }
    bool AtEnd() const { return left_ == 0; }

private:
    const BYTE* bytes_;
    size_t left_;
};

bool DecodePin(RecordReader& reader, RegisteredPin* pin) {
    PinRecord record;
    if (!reader.Read(&record, sizeof(record))) return false;
    if (record.typeCount > kMaxTypesPerPin || record.mediumCount > kMaxTypesPerPin) return false;
    pin->flags = record.flags;
    pin->instances = record.instances;
    pin->hasCategory = record.hasCategory != 0;
    pin->category = record.category;
    pin->connectsToFilter = record.connectsToFilter;
    if (!reader.ReadText(record.nameUnits, &pin->name) ||
        !reader.ReadText(record.connectsToPinUnits, &pin->connectsToPin))
        return false;
    pin->types.resize(record.typeCount);
    for (RegisteredMediaType& type : pin->types) {
        MediaTypeRecord typeRecord;
        if (!reader.Read(&typeRecord, sizeof(typeRecord))) return false;
        type = {typeRecord.major, typeRecord.sub};
    }
    pin->mediums.resize(record.mediumCount);
    for (RegisteredMedium& medium : pin->mediums) {
        MediumRecord mediumRecord;
        if (!reader.Read(&mediumRecord, sizeof(mediumRecord))) return false;
        medium = {mediumRecord.medium, mediumRecord.dw1, mediumRecord.dw2};
    }
    return true;
}

const GUID& GuidOrNull(const CLSID* guid) { return guid ? *guid : GUID_NULL; }

HRESULT TypesFromRegPinTypes(UINT count, const REGPINTYPES* types,
                             std::vector<RegisteredMediaType>* out) {
    if (count && !types) return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        out->push_back({GuidOrNull(types[i].clsMajorType), GuidOrNull(types[i].clsMinorType)});
    return S_OK;
}

HRESULT PinFromVersion1(const REGFILTERPINS& source, RegisteredPin* pin) {
    if (source.strName) pin->name = source.strName;
    pin->flags = (source.bRendered ? REG_PINFLAG_B_RENDERER : 0) |
                 (source.bOutput ? REG_PINFLAG_B_OUTPUT : 0) |
                 (source.bZero ? REG_PINFLAG_B_ZERO : 0) | (source.bMany ? REG_PINFLAG_B_MANY : 0);
    pin->connectsToFilter = GuidOrNull(source.clsConnectsToFilter);
    if (source.strConnectsToPin) pin->connectsToPin = source.strConnectsToPin;
    return TypesFromRegPinTypes(source.nMediaTypes, source.lpMediaType, &pin->types);
}

HRESULT PinFromVersion2(const REGFILTERPINS2& source, RegisteredPin* pin) {
    pin->flags = source.dwFlags;
    pin->instances = source.cInstances;
    if (source.nMediums && !source.lpMedium) return E_POINTER;
    for (UINT i = 0; i < source.nMediums; ++i)
        pin->mediums.push_back(
            {source.lpMedium[i].clsMedium, source.lpMedium[i].dw1, source.lpMedium[i].dw2});
    pin->hasCategory = source.clsPinCategory != nullptr;
    pin->category = GuidOrNull(source.clsPinCategory);
    return TypesFromRegPinTypes(source.nMediaTypes, source.lpMediaType, &pin->types);
}

}  // namespace

std::vector<BYTE> EncodeFilterData(const FilterData& data) {
    std::vector<BYTE> out;
    const FilterDataHeader header = {kMagic, kVersion, data.merit, DWORD(data.pins.size())};
    Append(out, &header, sizeof(header));
    for (const RegisteredPin& pin : data.pins) {
        const PinRecord record = {pin.flags,
                                  pin.instances,
                                  DWORD(pin.types.size()),
                                  DWORD(pin.mediums.size()),
                                  DWORD(pin.name.size()),
                                  DWORD(pin.connectsToPin.size()),
                                  pin.hasCategory ? 1u : 0u,
                                  pin.category,
                                  pin.connectsToFilter};
        Append(out, &record, sizeof(record));
        Append(out, pin.name.data(), pin.name.size() * 2);
        Append(out, pin.connectsToPin.data(), pin.connectsToPin.size() * 2);
        for (const RegisteredMediaType& type : pin.types) {
            const MediaTypeRecord typeRecord = {type.major, type.sub};
            Append(out, &typeRecord, sizeof(typeRecord));
        }
        for (const RegisteredMedium& medium : pin.mediums) {
            const MediumRecord mediumRecord = {medium.medium, medium.dw1, medium.dw2};
            Append(out, &mediumRecord, sizeof(mediumRecord));
        }
    }
    return out;
}

HRESULT DecodeFilterData(const BYTE* bytes, size_t size, FilterData* data) {
    if (!bytes || !data) return E_POINTER;
    RecordReader reader(bytes, size);
    FilterDataHeader header;
    if (!reader.Read(&header, sizeof(header)) || header.magic != kMagic ||
        header.version != kVersion || header.pinCount > kMaxPins)
        return E_INVALIDARG;
    FilterData decoded;
    decoded.merit = header.merit;
    decoded.pins.resize(header.pinCount);
    for (RegisteredPin& pin : decoded.pins)
        if (!DecodePin(reader, &pin)) return E_INVALIDARG;
    if (!reader.AtEnd()) return E_INVALIDARG;
    *data = std::move(decoded);
    return S_OK;
}

HRESULT PinsFromRegFilter2(const REGFILTER2& filter, std::vector<RegisteredPin>* pins) {
    std::vector<RegisteredPin> converted;
    if (filter.dwVersion == 1) {
        if (filter.cPins && !filter.rgPins) return E_POINTER;
        for (ULONG i = 0; i < filter.cPins; ++i) {
            RegisteredPin pin;
            const HRESULT hr = PinFromVersion1(filter.rgPins[i], &pin);
            if (FAILED(hr)) return hr;
            converted.push_back(std::move(pin));
        }
    } else if (filter.dwVersion == 2) {
        if (filter.cPins2 && !filter.rgPins2) return E_POINTER;
        for (ULONG i = 0; i < filter.cPins2; ++i) {
            RegisteredPin pin;
            const HRESULT hr = PinFromVersion2(filter.rgPins2[i], &pin);
            if (FAILED(hr)) return hr;
            converted.push_back(std::move(pin));
        }
    } else {
        return E_INVALIDARG;
    }
    if (converted.size() > kMaxPins) return E_INVALIDARG;
    *pins = std::move(converted);
    return S_OK;
}

}  // namespace dvdshow
