#include "tests/dvhost/json_reader.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}
    bool Document(JsonNode* out) {
        if (!Value(out)) return false;
        Space();
        return at_ == s_.size();
    }

private:
    void Space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    bool Literal(const char* word) {
        const std::string w = word;
        if (s_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    bool Value(JsonNode* out) {
        Space();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') return Object(out);
        if (c == '[') return Array(out);
        if (c == '"') {
            out->type = JsonNode::Type::String;
            return String(&out->text);
        }
        if (Literal("true")) {
            out->type = JsonNode::Type::Bool;
            out->boolean = true;
            return true;
        }
        if (Literal("false")) {
            out->type = JsonNode::Type::Bool;
            return true;
        }
        if (Literal("null")) return true;
        char* end = nullptr;
        out->number = std::strtod(s_.c_str() + at_, &end);
        if (end == s_.c_str() + at_) return false;
        out->type = JsonNode::Type::Number;
        at_ = size_t(end - s_.c_str());
        return true;
    }
    bool String(std::string* out) {
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (c == '\\') {
                if (at_ >= s_.size()) return false;
                const char e = s_[at_++];
                switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'u':
                    if (at_ + 4 > s_.size()) return false;
                    c = char(std::strtol(s_.substr(at_, 4).c_str(), nullptr, 16));
                    at_ += 4;
                    break;
                default: c = e;
                }
            }
            *out += c;
        }
        if (at_ >= s_.size()) return false;
        ++at_;
        return true;
    }
    bool Array(JsonNode* out) {
        out->type = JsonNode::Type::Array;
        ++at_;
        Space();
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        for (;;) {
            JsonNode item;
            if (!Value(&item)) return false;
            out->items.push_back(std::move(item));
            Space();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (s_[at_] != ']') return false;
            ++at_;
            return true;
        }
    }
    bool Object(JsonNode* out) {
        out->type = JsonNode::Type::Object;
        ++at_;
        Space();
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        for (;;) {
            Space();
            std::string key;
            if (at_ >= s_.size() || s_[at_] != '"' || !String(&key)) return false;
            Space();
            if (at_ >= s_.size() || s_[at_] != ':') return false;
            ++at_;
            JsonNode value;
            if (!Value(&value)) return false;
            out->members[key] = std::move(value);
            Space();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (s_[at_] != '}') return false;
            ++at_;
            return true;
        }
    }

    const std::string& s_;
    size_t at_ = 0;
};

}  // namespace

bool ParseJson(const std::string& text, JsonNode* root) {
    *root = JsonNode();
    return Parser(text).Document(root);
}

const JsonNode* JsonNode::At(const std::string& path) const {
    const JsonNode* node = this;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (node->type == Type::Object) {
            auto it = node->members.find(part);
            if (it == node->members.end()) return nullptr;
            node = &it->second;
        } else if (node->type == Type::Array) {
            char* end = nullptr;
            const unsigned long i = std::strtoul(part.c_str(), &end, 10);
            if (*end != '\0' || i >= node->items.size()) return nullptr;
            node = &node->items[i];
        } else {
            return nullptr;
        }
    }
    return node;
}

std::string JsonNode::Str(const std::string& path) const {
    const JsonNode* n = At(path);
    return n && n->type == Type::String ? n->text : std::string();
}

double JsonNode::Num(const std::string& path) const {
    const JsonNode* n = At(path);
    return n && n->type == Type::Number ? n->number : std::nan("");
}

bool JsonNode::Bool(const std::string& path) const {
    const JsonNode* n = At(path);
    return n && n->type == Type::Bool && n->boolean;
}

size_t JsonNode::Size(const std::string& path) const {
    const JsonNode* n = At(path);
    if (!n) return 0;
    return n->type == Type::Array ? n->items.size() : n->type == Type::Object ? n->members.size() : 0;
}
