// Reads dvhost's JSON output back for the tests: a small parser into a tree with lookups by
// path ("plugins/0/properties/kind").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonNode {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonNode> items;
    std::map<std::string, JsonNode> members;

    // The node at `path` (names and array indexes separated by '/'), or null when absent.
    const JsonNode* At(const std::string& path) const;
    std::string Str(const std::string& path) const;   // "" when absent or not a string
    double Num(const std::string& path) const;        // NaN when absent or not a number
    bool Bool(const std::string& path) const;         // false when absent
    size_t Size(const std::string& path) const;       // items or members; 0 when absent
};

// False when `text` is not one JSON value (surrounding whitespace allowed).
bool ParseJson(const std::string& text, JsonNode* root);
