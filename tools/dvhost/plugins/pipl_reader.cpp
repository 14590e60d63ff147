#include "tools/dvhost/plugins/pipl_reader.h"

#include "host/host_fourcc.h"

namespace {

class ByteReader {
public:
    explicit ByteReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    size_t Remaining() const { return bytes_.size() - at_; }
    bool U16(uint16_t* v) {
        if (Remaining() < 2) return false;
        *v = uint16_t(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return true;
    }
    bool U32(uint32_t* v) {
        if (Remaining() < 4) return false;
        *v = uint32_t(bytes_[at_]) | (uint32_t(bytes_[at_ + 1]) << 8) |
             (uint32_t(bytes_[at_ + 2]) << 16) | (uint32_t(bytes_[at_ + 3]) << 24);
        at_ += 4;
        return true;
    }
    bool Take(size_t n, std::vector<uint8_t>* out) {
        if (Remaining() < n) return false;
        out->assign(bytes_.begin() + long(at_), bytes_.begin() + long(at_ + n));
        at_ += n;
        return true;
    }
    // The padding after a value is optional at the very end of the list.
    void SkipPadding(size_t valueBytes) {
        const size_t pad = (4 - valueBytes % 4) % 4;
        at_ += pad < Remaining() ? pad : Remaining();
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

uint32_t WordOf(const std::vector<uint8_t>& v) {
    return uint32_t(v[0]) | (uint32_t(v[1]) << 8) | (uint32_t(v[2]) << 16) | (uint32_t(v[3]) << 24);
}

bool CountedString(const std::vector<uint8_t>& value, std::string* text) {
    if (value.empty() || size_t(value[0]) + 1 > value.size()) return false;
    text->assign(value.begin() + 1, value.begin() + 1 + value[0]);
    return true;
}

}  // namespace

std::string FourCCText(uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return s;
}

bool ReadPipl(const std::vector<uint8_t>& bytes, PluginProperties* props, std::string* error) {
    *props = PluginProperties();
    ByteReader r(bytes);
    uint16_t reserved = 0;
    uint32_t version = 0;
    uint32_t count = 0;
    if (!r.U16(&reserved) || !r.U32(&version) || !r.U32(&count)) {
        *error = "property list shorter than its 10-byte header";
        return false;
    }
    if (reserved != 1 || version != 0) {
        *error = "not a property list in the Windows layout (header " + std::to_string(reserved) +
                 ", version " + std::to_string(version) + ")";
        return false;
    }
    // Each property takes at least its 16-byte header.
    if (count > r.Remaining() / 16) {
        *error = "property count " + std::to_string(count) + " exceeds the list's " +
                 std::to_string(bytes.size()) + " bytes";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        PiplProperty p;
        uint32_t id = 0;
        uint32_t length = 0;
        if (!r.U32(&p.vendor) || !r.U32(&p.key) || !r.U32(&id) || !r.U32(&length) ||
            !r.Take(length, &p.value)) {
            *error = "property " + std::to_string(i) + " runs past the end of the list";
            return false;
        }
        p.id = int32_t(id);
        r.SkipPadding(length);
        props->all.push_back(std::move(p));
    }

    for (const PiplProperty& p : props->all) {
        if (p.vendor != host::FourCC("8BIM")) continue;
        const bool word = p.value.size() == 4;
        if (p.key == host::FourCC("kind") && word) {
            props->kind = FourCCText(WordOf(p.value));
        } else if (p.key == host::FourCC("name")) {
            if (!CountedString(p.value, &props->name)) {
                *error = "the name property is not a counted string";
                return false;
            }
        } else if (p.key == host::FourCC("eMNA")) {
            if (!CountedString(p.value, &props->vendorName)) {
                *error = "the eMNA property is not a counted string";
                return false;
            }
        } else if (p.key == host::FourCC("ePVR") && word) {
            props->hasPluginVersion = true;
            props->pluginVersion[0] = uint16_t(p.value[0] | (p.value[1] << 8));
            props->pluginVersion[1] = uint16_t(p.value[2] | (p.value[3] << 8));
        } else if (p.key == host::FourCC("eSVR") && word) {
            props->hasSdkVersion = true;
            props->sdkVersion = WordOf(p.value);
        } else if (p.key == host::FourCC("eVER") && word) {
            props->hasVersion = true;
            props->version = WordOf(p.value);
        }
    }
    if (props->kind.empty()) {
        *error = "the property list has no kind";
        return false;
    }
    return true;
}
