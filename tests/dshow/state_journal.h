// A thread-safe record of what the test filters were told, in order ("renderer:Pause").
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace dshowtest {

class StateJournal {
public:
    void Record(const std::string& entry) {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back(entry);
    }
    std::vector<std::string> Entries() const {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_;
    }
    // The entries that end in ":" + call, in order, without that suffix.
    std::vector<std::string> WhoGot(const std::string& call) const {
        std::vector<std::string> who;
        const std::string suffix = ":" + call;
        for (const std::string& entry : Entries())
            if (entry.size() > suffix.size() &&
                entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
                who.push_back(entry.substr(0, entry.size() - suffix.size()));
        return who;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> entries_;
};

}  // namespace dshowtest
