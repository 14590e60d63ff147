// dvhost's arguments: a command, positional arguments and --options. Options that take a value
// are named up front; any other --name is a flag, and one the command does not know is refused.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CommandLine {
public:
    // Parses argv[1..]: argv[1] is the command. Returns false with `error` set on a malformed
    // line (an option without its value, an unknown option).
    bool Parse(int argc, char** argv, const std::set<std::string>& valueOptions,
               const std::set<std::string>& flags, std::string* error);

    const std::string& Command() const { return command_; }
    const std::vector<std::string>& Positional() const { return positional_; }
    bool Flag(const std::string& name) const { return flags_.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
    // A whole number option; false with `error` set when present but not a number in range.
    bool IntValue(const std::string& name, long long min, long long max, std::optional<long long>* out,
                  std::string* error) const;

private:
    std::string command_;
    std::vector<std::string> positional_;
    std::set<std::string> flags_;
    std::map<std::string, std::string> values_;
};
