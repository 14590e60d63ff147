#include "platform/win32/registry_text.h"

#include <cstdio>
#include <cstring>

namespace dvwin32 {
namespace {

const char kMagic[] = "DVREGISTRY 1";

// ---- writing ----------------------------------------------------------------------------

void AppendQuoted(std::string& out, const BYTE* bytes, size_t length) {
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = bytes[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[5];
                std::snprintf(escape, sizeof(escape), "\\x%02X", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void AppendHex(std::string& out, const std::vector<BYTE>& data) {
    for (size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof(byte), i ? ",%02x" : "%02x", data[i]);
        out += byte;
    }
}

// A REG_SZ gets the quoted form only when quoting loses nothing: one terminator, at the end.
bool IsPlainString(const RegistryValue& value) {
    if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
    return std::memchr(value.data.data(), 0, value.data.size() - 1) == nullptr;
}

void AppendValue(std::string& out, const RegistryValue& value) {
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, reinterpret_cast<const BYTE*>(value.name.data()), value.name.size());
    }
    out += '=';
    if (IsPlainString(value)) {
        AppendQuoted(out, value.data.data(), value.data.size() - 1);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t v = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | (uint32_t(value.data[3]) << 24);
        char text[16];
        std::snprintf(text, sizeof(text), "dword:%08x", static_cast<unsigned>(v));
        out += text;
    } else if (value.type == REG_BINARY) {
        out += "hex:";
        AppendHex(out, value.data);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof(prefix), "hex(%x):", static_cast<unsigned>(value.type));
        out += prefix;
        AppendHex(out, value.data);
    }
    out += '\n';
}

void AppendKey(std::string& out, const RegistryNode& key, const std::string& path) {
    if (!path.empty() || !key.Values().empty()) {
        out += "\n[" + path + "]\n";
        for (const auto& value : key.Values()) AppendValue(out, value.second);
    }
    for (const auto& child : key.Children()) {
        const std::string& name = child.second->Name();
        AppendKey(out, *child.second, path.empty() ? name : path + "\\" + name);
    }
}

// ---- reading ----------------------------------------------------------------------------

class LineParser {
public:
    LineParser(const std::string& line, size_t number) : m_line(line), m_number(number) {}

    bool Fail(const std::string& why) {
        m_error = "line " + std::to_string(m_number) + ": " + why;
        return false;
    }
    const std::string& Error() const { return m_error; }
    bool AtEnd() const { return m_pos == m_line.size(); }
    bool Eat(char c) {
        if (m_pos < m_line.size() && m_line[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool EatWord(const char* word) {
        size_t n = std::strlen(word);
        if (m_line.compare(m_pos, n, word) != 0) return false;
        m_pos += n;
        return true;
    }

    bool Quoted(std::string& out) {
        if (!Eat('"')) return Fail("expected a quoted string");
        while (m_pos < m_line.size()) {
            char c = m_line[m_pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_line.size()) break;
            char e = m_line[m_pos++];
            switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                int high = HexDigit(m_pos), low = HexDigit(m_pos + 1);
                if (high < 0 || low < 0) return Fail("bad \\x escape");
                out += static_cast<char>(high * 16 + low);
                m_pos += 2;
                break;
            }
            default: return Fail(std::string("unknown escape \\") + e);
            }
        }
        return Fail("unterminated string");
    }

    // Comma-separated two-digit hex bytes, possibly none.
    bool HexBytes(std::vector<BYTE>& out) {
        while (!AtEnd()) {
            if (!out.empty() && !Eat(',')) return Fail("expected ',' between bytes");
            int high = HexDigit(m_pos), low = HexDigit(m_pos + 1);
            if (high < 0 || low < 0) return Fail("expected a hex byte");
            out.push_back(static_cast<BYTE>(high * 16 + low));
            m_pos += 2;
        }
        return true;
    }

    // Hex digits up to `stop`; at least one, at most `maxDigits`.
    bool HexNumber(uint32_t& out, size_t maxDigits, char stop) {
        out = 0;
        size_t digits = 0;
        while (m_pos < m_line.size() && m_line[m_pos] != stop) {
            int d = HexDigit(m_pos);
            if (d < 0 || ++digits > maxDigits) return Fail("bad hex number");
            out = out * 16 + static_cast<uint32_t>(d);
            ++m_pos;
        }
        return digits > 0 ? true : Fail("missing hex number");
    }

private:
    int HexDigit(size_t at) const {
        if (at >= m_line.size()) return -1;
        char c = m_line[at];
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    const std::string& m_line;
    const size_t m_number;
    size_t m_pos = 0;
    std::string m_error;
};

bool ParseValueLine(LineParser& p, RegistryValue& value) {
    if (!p.Eat('@')) {
        if (!p.Quoted(value.name)) return false;
        if (value.name.empty()) return p.Fail("an empty value name is written @");
    }
    if (!p.Eat('=')) return p.Fail("expected '='");
    std::string text;
    if (p.EatWord("dword:")) {
        uint32_t v;
        if (!p.HexNumber(v, 8, '\0')) return false;
        value.type = REG_DWORD;
        value.data = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    } else if (p.EatWord("hex:")) {
        value.type = REG_BINARY;
        if (!p.HexBytes(value.data)) return false;
    } else if (p.EatWord("hex(")) {
        uint32_t type;
        if (!p.HexNumber(type, 8, ')') || !p.Eat(')') || !p.Eat(':')) return p.Fail("bad hex(type): prefix");
        value.type = type;
        if (!p.HexBytes(value.data)) return false;
    } else {
        if (!p.Quoted(text)) return false;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
    }
    return p.AtEnd() ? true : p.Fail("unexpected text after the value");
}

// "[A\B\C]" names a key below the root; "[]" the root itself.
bool ParseSection(const std::string& line, LineParser& p, RegistryNode& root, RegistryNode*& current) {
    if (line.size() < 2 || line.back() != ']') return p.Fail("a section must end with ']'");
    std::string path = line.substr(1, line.size() - 2);
    current = &root;
    if (path.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty()) return p.Fail("empty key name in [" + path + "]");
        bool created;
        current = &current->ChildOrNew(part, created);
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace

std::string SerialiseRegistry(const RegistryNode& root) {
    std::string out = std::string(kMagic) + "\n; HKEY_CLASSES_ROOT of the DV suite's platform\n";
    AppendKey(out, root, std::string());
    return out;
}

std::unique_ptr<RegistryNode> ParseRegistry(const std::string& text, std::string& error) {
    std::unique_ptr<RegistryNode> root(new RegistryNode(std::string()));
    RegistryNode* current = nullptr;
    bool sawMagic = false;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) {
            error = "line " + std::to_string(number) + ": NUL byte";
            return nullptr;
        }
        if (line.empty() || line[0] == ';') continue;
        LineParser p(line, number);
        bool ok;
        if (!sawMagic) {
            ok = line == kMagic ? true : p.Fail("not a registry file (expected \"" + std::string(kMagic) + "\")");
            sawMagic = ok;
        } else if (line[0] == '[') {
            ok = ParseSection(line, p, *root, current);
        } else if (!current) {
            ok = p.Fail("value outside any [key] section");
        } else {
            RegistryValue value;
            ok = ParseValueLine(p, value);
            if (ok && current->Value(value.name)) ok = p.Fail("value \"" + value.name + "\" given twice");
            if (ok) current->SetValue(std::move(value));
        }
        if (!ok) {
            error = p.Error();
            return nullptr;
        }
    }
    return root;
}

}  // namespace dvwin32
