// A small JSON document for dvhost's machine-readable output: objects keep the order their
// members were added in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class JsonValue {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Array, Object };

    JsonValue() = default;
    static JsonValue Object() { return JsonValue(Kind::Object); }
    static JsonValue Array() { return JsonValue(Kind::Array); }
    JsonValue(bool v) : kind_(Kind::Bool), bool_(v) {}
    JsonValue(int v) : kind_(Kind::Integer), int_(v) {}
    JsonValue(int64_t v) : kind_(Kind::Integer), int_(v) {}
    JsonValue(uint32_t v) : kind_(Kind::Integer), int_(v) {}
    JsonValue(double v) : kind_(Kind::Real), real_(v) {}
    JsonValue(const char* v) : kind_(Kind::String), string_(v ? v : "") {}
    JsonValue(std::string v) : kind_(Kind::String), string_(std::move(v)) {}

    // Object member (replaces one of the same name) or array element; returns *this.
    JsonValue& Set(const std::string& key, JsonValue value);
    JsonValue& Push(JsonValue value);

    std::string Dump(int indent = 2) const;

private:
    explicit JsonValue(Kind k) : kind_(k) {}
    void DumpTo(std::string* out, int indent, int depth) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    int64_t int_ = 0;
    double real_ = 0;
    std::string string_;
    std::vector<std::pair<std::string, JsonValue>> members_;
    std::vector<JsonValue> elements_;
};

std::string JsonQuote(const std::string& text);
