// The sound of a DV AVI file as 16-bit PCM, sample-exact from any sample on. 16-bit PCM is
// handed out as stored; other sound (8, 24 or 32-bit PCM, or a codec libavcodec decodes) goes
// through a SoundConverter, as a decoder in the stream's graph would turn it into PCM.
//
// A type-2 file carries it in its own 'auds' stream, whose packets the AVI reader stamps with
// their first sample. A type-1 file carries it inside the DV frames, at the rate they declare
// (48000, 44100 or 32000 Hz; 12-bit 32 kHz sound expanded to 16 bits by libavformat's DV
// reader), and the packets are stamped with their frame: since the frames hold differing
// numbers of samples, the reader keeps a table of each frame's first sample, filled as far as
// the file has been read, and reads on from its end to place a sample beyond it.
// Not thread-safe: the audio stream's streaming thread is its only caller.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/amstream/av_file.h"
#include "platform/amstream/sound_converter.h"

namespace dvamstream {

class PcmAudioReader {
public:
    // VFW_E_UNSUPPORTED_STREAM when the file has no sound that can be turned into 16-bit PCM.
    static HRESULT Open(const std::string& path, std::unique_ptr<PcmAudioReader>* reader);

    // 16-bit PCM at the file's rate; in the file's channels until SetChannels.
    const WAVEFORMATEX& Format() const { return format_; }
    // Mixes the sound into `channels` channels from here on; MS_E_INCOMPATIBLE when no
    // converter takes it.
    HRESULT SetChannels(int channels);
    // Sample frames in the file when known (-1 while it isn't).
    int64_t SampleCount() const { return sampleCount_; }

    // Copies whole sample frames from `start` on into `out`, at most `capacity` bytes.
    // S_OK with *copied bytes (fewer only at the end of the sound), MS_S_ENDOFSTREAM with
    // nothing copied when `start` lies at or past the end, E_FAIL on a read error.
    HRESULT Read(int64_t start, BYTE* out, size_t capacity, size_t* copied);

    // Packets read from the file since opening (for tests of the sequential path).
    int64_t PacketsRead() const { return packetsRead_; }

private:
    PcmAudioReader() = default;
    HRESULT SeekTo(int64_t sample);
    HRESULT SeekInFrameTable(int64_t sample);
    HRESULT SeekSampleStamped(int64_t sample);
    // Opens the file afresh, positioned at its first packet.
    HRESULT Reopen();
    void DiscardOtherStreams();
    // Reads the next audio packet into pending_; MS_S_ENDOFSTREAM at the end.
    HRESULT ReadPacket();

    std::string path_;
    AvFormatPtr demuxer_;
    AvPacketPtr packet_;
    int stream_ = -1;
    int seekStream_ = -1;          // the stream whose time stamps seeking uses
    int videoStream_ = -1;         // type-2: the DV stream, whose index can seek when the sound's cannot
    bool frameStamped_ = false;    // type-1: packets stamped with their DV frame
    WAVEFORMATEX format_{};
    int64_t sampleCount_ = -1;

    SoundConverter converter_;
    std::vector<BYTE> converted_;  // the packet being turned into samples
    std::vector<BYTE> pending_;    // the current packet's samples not yet handed out
    size_t pendingPos_ = 0;
    int64_t pendingSample_ = -1;   // the sample at pending_[pendingPos_]; -1 when unknown
    std::vector<int64_t> frameStarts_;  // type-1: first sample of frames 0 .. n-1, and the end of n-1
    bool frameTableComplete_ = false;
    int64_t packetsRead_ = 0;
};

}  // namespace dvamstream
