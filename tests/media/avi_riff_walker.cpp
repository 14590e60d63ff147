#include "tests/media/avi_riff_walker.h"

#include <functional>

namespace dvmedia::avitest {

namespace riff = dvsupport::riff;
namespace {

using riff::ChunkHeader;

std::string FourccText(uint32_t fcc) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(fcc >> (8 * i));
    return text;
}

class Walker {
public:
    Walker(const std::vector<uint8_t>& file, WalkedAvi* avi) : file_(file), avi_(avi) {}

    std::string Run() {
        uint64_t at = 0;
        while (at < file_.size()) {
            riff::ListHeader head{};
            if (!ReadRecord(file_, at, &head) || head.fcc != riff::kRiff) return Where(at, "expected RIFF");
            const uint64_t bytes = 8 + uint64_t{head.size};
            if (bytes > file_.size() - at) return Where(at, "RIFF runs past the end of the file");
            if (head.size & 1) return Where(at, "odd RIFF size");
            WalkedRiff walked;
            walked.type = head.type;
            walked.offset = at;
            walked.bytes = bytes;
            const bool first = avi_->riffs.empty();
            if (first ? head.type != riff::kAvi : head.type != riff::kAvix) return Where(at, "wrong RIFF type");
            avi_->riffs.push_back(walked);
            if (std::string e = Children(at + 12, at + bytes, [&](const ChunkHeader& c, uint64_t o) {
                    return RiffChild(c, o, first);
                }); !e.empty()) {
                return e;
            }
            if (avi_->riffs.back().moviListOffset == 0) return Where(at, "RIFF without movi");
            at += bytes;
        }
        if (avi_->riffs.empty()) return "no RIFF";
        return {};
    }

private:
    using Visit = std::function<std::string(const ChunkHeader&, uint64_t)>;

    std::string Where(uint64_t offset, const std::string& what) const {
        return what + " at offset " + std::to_string(offset);
    }

    // Visits the chunks between begin and end; each must fit, and padding keeps them even.
    std::string Children(uint64_t begin, uint64_t end, const Visit& visit) {
        uint64_t at = begin;
        while (at < end) {
            ChunkHeader head{};
            if (end - at < sizeof head || !ReadRecord(file_, at, &head)) return Where(at, "truncated chunk header");
            const uint64_t padded = 8 + uint64_t{head.size} + (head.size & 1);
            if (padded > end - at) return Where(at, "chunk '" + FourccText(head.fcc) + "' runs past its parent");
            if (std::string e = visit(head, at); !e.empty()) return e;
            at += padded;
        }
        return {};
    }

    std::string RiffChild(const ChunkHeader& head, uint64_t at, bool first) {
        WalkedRiff& riffNow = avi_->riffs.back();
        uint32_t type = 0;
        if (head.fcc == riff::kList && !ReadRecord(file_, at + 8, &type)) return Where(at, "truncated LIST");
        if (head.fcc == riff::kList && type == riff::kHdrl && first) {
            return Children(at + 12, at + 8 + head.size,
                            [&](const ChunkHeader& c, uint64_t o) { return HdrlChild(c, o); });
        }
        if (head.fcc == riff::kList && type == riff::kMovi) {
            if (riffNow.moviListOffset != 0) return Where(at, "second movi in one RIFF");
            riffNow.moviListOffset = at;
            return Children(at + 12, at + 8 + head.size, [&](const ChunkHeader& c, uint64_t o) {
                riffNow.movi.push_back({c.fcc, o, c.size});
                return std::string();
            });
        }
        if (head.fcc == riff::kIdx1 && first) {
            if (head.size % sizeof(riff::OldIndexEntry) != 0) return Where(at, "idx1 size");
            riffNow.hasIdx1 = true;
            for (uint64_t o = 0; o < head.size; o += sizeof(riff::OldIndexEntry)) {
                riff::OldIndexEntry entry{};
                ReadRecord(file_, at + 8 + o, &entry);
                riffNow.idx1.push_back(entry);
            }
            return {};
        }
        if (head.fcc == riff::kJunk) return {};
        return Where(at, "unexpected '" + FourccText(head.fcc) + "' in RIFF");
    }

    std::string HdrlChild(const ChunkHeader& head, uint64_t at) {
        uint32_t type = 0;
        if (head.fcc == riff::kAvih) {
            if (head.size != sizeof(riff::MainHeader)) return Where(at, "avih size");
            ReadRecord(file_, at + 8, &avi_->avih);
            return {};
        }
        if (head.fcc == riff::kList && ReadRecord(file_, at + 8, &type) && type == riff::kStrl) {
            avi_->streams.emplace_back();
            return Children(at + 12, at + 8 + head.size,
                            [&](const ChunkHeader& c, uint64_t o) { return StrlChild(c, o); });
        }
        if (head.fcc == riff::kList && type == riff::kOdml) {
            return Children(at + 12, at + 8 + head.size, [&](const ChunkHeader& c, uint64_t o) {
                if (c.fcc != riff::kDmlh || c.size < sizeof(riff::ExtendedHeader)) return Where(o, "odml content");
                avi_->hasDmlh = true;
                ReadRecord(file_, o + 8, &avi_->dmlh);
                return std::string();
            });
        }
        if (head.fcc == riff::kJunk) return {};
        return Where(at, "unexpected '" + FourccText(head.fcc) + "' in hdrl");
    }

    std::string StrlChild(const ChunkHeader& head, uint64_t at) {
        WalkedStream& stream = avi_->streams.back();
        if (head.fcc == riff::kStrh) {
            if (head.size != sizeof(riff::StreamHeader)) return Where(at, "strh size");
            ReadRecord(file_, at + 8, &stream.strh);
            return {};
        }
        if (head.fcc == riff::kStrf) {
            stream.strf.assign(file_.begin() + at + 8, file_.begin() + at + 8 + head.size);
            return {};
        }
        if (head.fcc == riff::kIndx) {
            const uint64_t headBytes = sizeof(riff::SuperIndexHeader);
            if (head.size < headBytes || !ReadRecord(file_, at + 8, &stream.indx)) return Where(at, "indx size");
            stream.hasIndx = true;
            stream.indxCapacity = (head.size - headBytes) / sizeof(riff::SuperIndexEntry);
            if (stream.indx.entriesInUse > stream.indxCapacity) return Where(at, "indx overfull");
            for (uint32_t i = 0; i < stream.indx.entriesInUse; ++i) {
                riff::SuperIndexEntry entry{};
                ReadRecord(file_, at + 8 + headBytes + i * sizeof entry, &entry);
                stream.indxEntries.push_back(entry);
            }
            return {};
        }
        return Where(at, "unexpected '" + FourccText(head.fcc) + "' in strl");
    }

    const std::vector<uint8_t>& file_;
    WalkedAvi* avi_;
};

}  // namespace

std::string WalkAvi(const std::vector<uint8_t>& file, WalkedAvi* avi) {
    *avi = WalkedAvi{};
    return Walker(file, avi).Run();
}

}  // namespace dvmedia::avitest
