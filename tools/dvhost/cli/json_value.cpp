#include "tools/dvhost/cli/json_value.h"

#include <cmath>
#include <cstdio>

JsonValue& JsonValue::Set(const std::string& key, JsonValue value) {
    for (auto& member : members_) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    members_.emplace_back(key, std::move(value));
    return *this;
}

JsonValue& JsonValue::Push(JsonValue value) {
    elements_.push_back(std::move(value));
    return *this;
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonValue::Dump(int indent) const {
    std::string out;
    DumpTo(&out, indent, 0);
    return out;
}

void JsonValue::DumpTo(std::string* out, int indent, int depth) const {
    const auto newline = [&](int d) {
        if (indent <= 0) return;
        *out += '\n';
        out->append(size_t(d * indent), ' ');
    };
    switch (kind_) {
    case Kind::Null: *out += "null"; break;
    case Kind::Bool: *out += bool_ ? "true" : "false"; break;
    case Kind::Integer: *out += std::to_string(int_); break;
    case Kind::Real: {
        if (!std::isfinite(real_)) {
            *out += "null";
            break;
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", real_);
        *out += buf;
        break;
    }
    case Kind::String: *out += JsonQuote(string_); break;
    case Kind::Array:
        *out += '[';
        for (size_t i = 0; i < elements_.size(); ++i) {
            if (i) *out += ',';
            newline(depth + 1);
            elements_[i].DumpTo(out, indent, depth + 1);
        }
        if (!elements_.empty()) newline(depth);
        *out += ']';
        break;
    case Kind::Object:
        *out += '{';
        for (size_t i = 0; i < members_.size(); ++i) {
            if (i) *out += ',';
            newline(depth + 1);
            *out += JsonQuote(members_[i].first);
            *out += indent > 0 ? ": " : ":";
            members_[i].second.DumpTo(out, indent, depth + 1);
        }
        if (!members_.empty()) newline(depth);
        *out += '}';
        break;
    }
}
