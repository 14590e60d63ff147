/*
 * Splits the arguments into a command, positional words, flags and option values, checking each
 * option against the two name sets the caller passes. Parse fills the members that the accessors
 * read, and does not clear them first, so an object serves one command line. Values stay text
 * until IntValue converts them.
 */
#include "tools/dvhost/cli/command_line.h"

#include <cerrno>
#include <cstdlib>

bool CommandLine::Parse(int argc, char** argv, const std::set<std::string>& valueOptions,
                        const std::set<std::string>& flags, std::string* error) {
    if (argc < 2) {
        *error = "no command given";
        return false;
    }
    command_ = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" or "--" is too short to be an option and counts as positional.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string name = arg.substr(2);
            std::string value;
            bool inlineValue = false;
            // Only the first "=" splits, so --out=a=b gives "a=b".
            const size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
            if (valueOptions.count(name)) {
                if (!inlineValue) {
                    if (i + 1 >= argc) {
                        *error = "option --" + name + " needs a value";
                        return false;
                    }
                    // The next word is taken as it stands, even with a leading dash, which lets
                    // "-" be a value.
                    value = argv[++i];
                }
                // A repeated option keeps its last value.
                values_[name] = value;
            } else if (flags.count(name) && !inlineValue) {
                flags_.insert(name);
            } else {
                *error = "unknown option --" + name + " for '" + command_ + "'";
                return false;
            }
        } else {
            positional_.push_back(arg);
        }
    }
    return true;
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool CommandLine::IntValue(const std::string& name, long long min, long long max,
                           std::optional<long long>* out, std::string* error) const {
    out->reset();
    auto text = Value(name);
    // An absent option is no error: out stays empty and the caller picks the default.
    if (!text) return true;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text->c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "12x" leaves end on the x. Overflow
    // shows only in errno, hence the reset above.
    if (text->empty() || *end != '\0' || errno == ERANGE || v < min || v > max) {
        *error = "--" + name + " must be a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + " (got '" + *text + "')";
        return false;
    }
    *out = v;
    return true;
}
