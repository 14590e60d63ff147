// The packets of the frames a read-ahead's lanes draw, from one demuxer for all of them: the
// file's index is held once whatever the number of lanes, and a run of frames is read through
// in order. Lanes ask in whatever order their threads run; a packet read on past is kept for
// the lane that will ask for it, a few frames' worth at most.
// Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/amstream/av_file.h"

namespace dvamstream {

class AheadPackets {
public:
    // VFW_E_UNSUPPORTED_STREAM when the file has no DV video stream. `kept`: the packets read
    // on past that are kept (each a DV frame, 120 to 480 kB).
    static HRESULT Open(const std::string& path, int kept, std::unique_ptr<AheadPackets>* out);

    // S_OK with the packet of frame k: the first at or after k, as the plain reader takes it
    // (a frame missing from the file leaves its place to the next one there is);
    // MS_S_ENDOFSTREAM past the last one, E_FAIL when the file can't be read.
    HRESULT Take(int64_t k, AvPacketPtr* packet);

    // Packets read from the file since opening (for tests of the sequential path).
    int64_t PacketsRead();

private:
    AheadPackets() = default;
    void Keep(int64_t index, AvPacketPtr packet);

    std::mutex lock_;
    AvFormatPtr format_;
    int stream_ = -1;
    size_t kept_ = 0;
    int64_t nextPacket_ = 0;  // the frame the demuxer reads next, -1 when unknown
    std::map<int64_t, AvPacketPtr> keptPackets_;  // by frame
    int64_t packetsRead_ = 0;
};

}  // namespace dvamstream
