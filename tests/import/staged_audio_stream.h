// A staged multimedia stream for the audio request's chunked reading, where the platform's
// real stream cannot be made to misbehave: every read is scripted (how many bytes it brings,
// whether it completes at all), and every seek, read and abort is journalled. The bytes a read
// brings say where they came from: byte i of a read at time t is ByteAt(t, i).
//
// Reads complete on the calling thread before Update returns (the event is signalled first),
// so the tests need no threads. Only the interfaces the audio request uses do anything.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <austream.h>
#include <amstream.h>
#include <dshow.h>
#include <mmstream.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct StagedRead {
    // kLast: completes, and its status then tells the end of the stream.
    enum Kind { kComplete, kNeverComplete, kEndOfStream, kLast } kind = kComplete;
    int32_t bytes = -1;  // -1: the whole buffer
};

struct StagedJournal {
    std::vector<double> seeks;        // put_CurrentPosition, in order
    int updates = 0;
    int aborts = 0;                   // CompletionStatus with COMPSTAT_ABORT
    bool abortedBeforeBufferFreed = false;
    bool pendingWhenBufferFreed = false;
    bool running = false;             // SetState(STREAMSTATE_RUN) seen
    std::vector<std::string> order;   // "seek", "update", "abort", "release-buffer"
};

class StagedAudioStream {
public:
    explicit StagedAudioStream(const WAVEFORMATEX& format);
    ~StagedAudioStream();
    StagedAudioStream(const StagedAudioStream&) = delete;
    StagedAudioStream& operator=(const StagedAudioStream&) = delete;

    // The multimedia stream the audio request reads: one reference for the caller.
    IAMMultiMediaStream* Stream();
    // No audio stream at all, as for a file the platform could not decode.
    void WithoutAudio() { noAudio_ = true; }
    // How the next reads behave, in order; once the script is spent reads complete in full.
    void Script(std::vector<StagedRead> reads);

    StagedJournal& Journal() { return journal_; }
    bool ReadPending() const { return pending_; }
    void NoteBufferFreed(const void* block);

    static uint8_t ByteAt(double seconds, size_t index);

    // Used by the staged objects.
    struct Objects;
    Objects* objects_ = nullptr;
    WAVEFORMATEX format_;
    bool noAudio_ = false;
    std::deque<StagedRead> script_;
    StagedJournal journal_;
    double position_ = 0;
    bool pending_ = false;
    bool ended_ = false;
    const void* lastBuffer_ = nullptr;
};
