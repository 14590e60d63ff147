/*
 * Hands out a file's DV video packets by frame number from a single demuxer. Take looks among the
 * kept packets first, then reads forward, seeking beforehand only if the current position does not
 * lead on to the frame. Packets passed on the way are kept for later calls, and one mutex guards
 * the demuxer position, the kept packets and the count.
 */
#include "platform/amstream/ahead_packets.h"

#include <mmstream.h>
#include <dshow.h>

namespace dvamstream {

HRESULT AheadPackets::Open(const std::string& path, int kept, std::unique_ptr<AheadPackets>* out) {
    std::unique_ptr<AheadPackets> packets(new AheadPackets);
    const HRESULT hr = OpenDvVideoDemuxer(path, &packets->format_, &packets->stream_);
    if (FAILED(hr)) return hr;
    // At least one packet is kept, even for a zero or negative request.
    packets->kept_ = kept > 0 ? size_t(kept) : 1;
    *out = std::move(packets);
    return S_OK;
}

// The oldest go first: the lanes ask for frames close together.
void AheadPackets::Keep(int64_t index, AvPacketPtr packet) {
    keptPackets_[index] = std::move(packet);
    while (keptPackets_.size() > kept_) keptPackets_.erase(keptPackets_.begin());
}

HRESULT AheadPackets::Take(int64_t k, AvPacketPtr* out) {
    std::lock_guard<std::mutex> guard(lock_);
    auto kept = keptPackets_.find(k);
    if (kept != keptPackets_.end()) {
        *out = std::move(kept->second);
        // A kept packet is given away once; asking for the same frame again means reading it
        // again.
        keptPackets_.erase(kept);
        return S_OK;
    }
    if (!ReadsOnTo(nextPacket_, k)) {
        // The position is unknown from here until a packet with a timestamp has been read.
        nextPacket_ = -1;
        const HRESULT hr = SeekToFrame(format_.get(), stream_, k);
        if (FAILED(hr)) return hr;
    }
    for (;;) {
        AvPacketPtr packet(av_packet_alloc());
        if (!packet) return E_OUTOFMEMORY;
        const int error = av_read_frame(format_.get(), packet.get());
        // This is a success code, yet the output is left unwritten, so callers must test for it by
        // name.
        if (error == AVERROR_EOF) return MS_S_ENDOFSTREAM;
        if (error < 0) return E_FAIL;
        if (packet->stream_index != stream_) continue;
        ++packetsRead_;
        // The timestamp serves as the frame number; a packet without one takes the number expected
        // next, and fails if none is known.
        const int64_t index = packet->pts != AV_NOPTS_VALUE ? packet->pts : nextPacket_;
        nextPacket_ = index >= 0 ? index + 1 : -1;
        if (index < 0) return E_FAIL;
        // With 10 next and 12 asked for, 10 and 11 are kept and 12 is returned.
        if (index < k) {
            Keep(index, std::move(packet));
            continue;
        }
        if (index > k) {
            // Frame k is missing: the next one there is takes its place, and its own too.
            AvPacketPtr copy(av_packet_clone(packet.get()));
            // A failed clone costs only the kept copy; the request itself is still served.
            if (copy) Keep(index, std::move(copy));
        }
        *out = std::move(packet);
        return S_OK;
    }
}

int64_t AheadPackets::PacketsRead() {
    std::lock_guard<std::mutex> guard(lock_);
    return packetsRead_;
}

}  // namespace dvamstream
