// Mutations of AVI files aimed at their structure, for the fuzz tests of the AVI open path and
// of the importer: the header region, chunk sizes and fourccs, index entries, the file's length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace amstreamtest {

// Mutations aimed at the structure: the header region, chunk sizes and fourccs, index
// entries, and the file's length.
class AviMutator {
public:
    explicit AviMutator(unsigned long seed) : random_(static_cast<std::mt19937::result_type>(seed)) {}

    std::string Mutate(std::string file) {
        const int count = 1 + Below(4);
        for (int i = 0; i < count && !file.empty(); ++i) MutateOnce(file);
        return file;
    }

private:
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Offsets near the structure: most of them in the headers, the rest anywhere.
    size_t Offset(const std::string& file) {
        const size_t headers = std::min<size_t>(file.size(), 70000);
        return Below(4) ? size_t(Below(int(headers))) : size_t(Below(int(file.size())));
    }

    uint32_t Interesting(const std::string& file) {
        const uint32_t values[] = {0, 1, 2, 3, 4, 7, 8, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                   0xFFFFFFF8u, uint32_t(file.size()), uint32_t(file.size() - 8),
                                   uint32_t(file.size() + 1), 120000, 4096};
        return values[Below(int(sizeof values / sizeof values[0]))];
    }

    void MutateOnce(std::string& file) {
        static const char* kFourccs[] = {"RIFF", "LIST", "hdrl", "avih", "strl", "strh", "strf", "indx",
                                         "odml", "dmlh", "movi", "idx1", "AVIX", "JUNK", "ix00", "00dc"};
        switch (Below(6)) {
        case 0: {  // a bit
            const size_t at = Offset(file);
            file[at] = char(file[at] ^ (1 << Below(8)));
            break;
        }
        case 1: {  // a 32-bit field: a size, an offset, a count
            const size_t at = Offset(file) & ~size_t(3);
            if (at + 4 > file.size()) break;
            uint32_t value = Interesting(file);
            std::memcpy(&file[at], &value, 4);
            break;
        }
        case 2: {  // the size after a known fourcc
            const char* fourcc = kFourccs[Below(16)];
            const size_t at = file.find(fourcc, size_t(Below(int(std::min<size_t>(file.size(), 70000)))));
            if (at == std::string::npos || at + 8 > file.size()) break;
            uint32_t value = Below(2) ? Interesting(file) : uint32_t(Below(1 << 20));
            std::memcpy(&file[at + 4], &value, 4);
            break;
        }
        case 3: {  // one fourcc for another
            const size_t at = file.find(kFourccs[Below(16)]);
            if (at != std::string::npos) file.replace(at, 4, kFourccs[Below(16)]);
            break;
        }
        case 4:  // cut
            file.resize(Offset(file));
            break;
        default: {  // bytes inserted or removed inside the headers
            const size_t at = Offset(file);
            if (Below(2)) file.insert(at, std::string(size_t(1 + Below(16)), char(Below(256))));
            else file.erase(at, size_t(1 + Below(16)));
            break;
        }
        }
    }

    std::mt19937 random_;
};

}  // namespace amstreamtest
