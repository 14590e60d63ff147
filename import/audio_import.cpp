#include "import/audio_import.h"

#include <cstring>

#include "common/com_ptr.h"

namespace {

void SeekGraph(IGraphBuilder* graph, REFTIME seconds) {
    if (!graph) return;
    ComPtr<IMediaPosition> position;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaPosition, position.PutVoid())) && position) {
        position->put_CurrentPosition(seconds);
    }
}

// Everything one request holds, given up in the order the request names: the chunk block, the
// sample, the audio data object, the streams, the graph, then the event. A read that could not
// be ended keeps its block and event alive for good rather than let the platform write into
// freed memory or signal a closed handle.
struct AudioRead {
    const host::MemoryServices* memory = nullptr;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaStream> stream;
    ComPtr<IAudioMediaStream> audio;
    ComPtr<IAudioData> data;
    uint8_t* chunk = nullptr;
    ComPtr<IAudioStreamSample> sample;
    HANDLE event = nullptr;
    bool readStillPending = false;

    AudioRead() = default;
    AudioRead(const AudioRead&) = delete;
    AudioRead& operator=(const AudioRead&) = delete;
    ~AudioRead() {
        if (chunk && !readStillPending) memory->releasePointer(chunk);
        sample.Reset();
        data.Reset();
        audio.Reset();
        stream.Reset();
        graph.Reset();
        if (event && !readStillPending) CloseHandle(event);
    }
};

// A read that did not signal in time: abort it and wait until the platform lets go of the
// chunk block and the event.
void EndTimedOutRead(AudioRead* read) {
    const HRESULT hr = read->sample->CompletionStatus(COMPSTAT_WAIT | COMPSTAT_ABORT, kAudioAbortWaitMs);
    if (hr == MS_S_PENDING) {
        read->readStillPending = true;
        OutputDebugStringA("DvImport: an audio read could not be ended; its buffer is kept\n");
    }
}

enum class ReadOutcome { kDone, kLast, kEnded };

// One read at the current position: the update, the wait, the length it left in the chunk.
ReadOutcome ReadChunk(AudioRead* read, DWORD* actual) {
    *actual = 0;
    const HRESULT hr = read->sample->Update(0, read->event, nullptr, 0);
    if (hr == MS_S_PENDING) {
        if (WaitForSingleObject(read->event, kAudioReadTimeoutMs) != WAIT_OBJECT_0) {
            EndTimedOutRead(read);
            return ReadOutcome::kEnded;
        }
    } else if (hr == S_OK) {
        WaitForSingleObject(read->event, 0);  // a read done at once may still have signalled
    } else {
        return ReadOutcome::kEnded;  // the end of the sound, or a refused read: nothing signals
    }
    DWORD length = 0;
    BYTE* bytes = nullptr;
    read->data->GetInfo(&length, &bytes, actual);
    // A read cut short by the end of the sound: repeating it at the same time would bring the
    // same bytes again and again.
    if (read->sample->CompletionStatus(0, 0) == MS_S_ENDOFSTREAM) return ReadOutcome::kLast;
    return ReadOutcome::kDone;
}

}  // namespace

const host::MemoryServices* ImporterMemoryServices(const host::HostParams* hostParams) {
    if (!hostParams || !hostParams->hostServices) return nullptr;
    const host::MemoryServices* memory = hostParams->hostServices->memoryServices;
    if (!memory || !memory->allocatePointer || !memory->releasePointer) return nullptr;
    return memory;
}

void ImportAudio(IAMMultiMediaStream* stream, int32_t bytesPerSecond,
                 const host::MemoryServices* memory, const host::AudioRequestRecord& request) {
    const int32_t chunk = bytesPerSecond / 5;
    // A chunk of 0 bytes can never complete a whole multiple; such a rate reads nothing.
    if (chunk <= 0 || !stream || !memory) return;
    if (request.count > 0 && !request.buffer) return;

    AudioRead read;
    read.memory = memory;
    stream->GetFilterGraph(read.graph.Put());
    stream->GetMediaStream(MSPID_PrimaryAudio, read.stream.Put());
    if (read.stream) read.stream.QueryInto(IID_IAudioMediaStream, &read.audio);
    if (!read.audio) return;

    WAVEFORMATEX format;
    std::memset(&format, 0, sizeof format);
    read.audio->GetFormat(&format);
    double t = double(request.start) / double(bytesPerSecond);
    CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData,
                     read.data.PutVoid());
    if (!read.data) return;
    read.chunk = static_cast<uint8_t*>(memory->allocatePointer(chunk));
    if (!read.chunk) return;
    read.data->SetFormat(&format);
    read.data->SetBuffer(DWORD(chunk), read.chunk, 0);
    stream->SetState(STREAMSTATE_RUN);
    read.audio->CreateSample(read.data.Get(), 0, read.sample.Put());
    if (!read.sample) return;
    read.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!read.event) return;

    uint32_t total = 0;
    for (;;) {
        SeekGraph(read.graph.Get(), t);
        DWORD actual = 0;
        const ReadOutcome outcome = ReadChunk(&read, &actual);
        if (outcome == ReadOutcome::kEnded) break;
        uint32_t n = request.count - total;
        if (actual < n) n = actual;
        if (n > uint32_t(chunk)) n = uint32_t(chunk);  // never more than the block holds
        if (n > 0) std::memcpy(request.buffer + total, read.chunk, n);
        total += n;
        // The position moves on only by whole chunks: a short read is followed by one at the
        // same time, whose bytes continue the short ones.
        if (total % uint32_t(chunk) == 0) t += 0.2;
        if (total == request.count || outcome == ReadOutcome::kLast) break;
        if (n == 0) break;  // a read that brings nothing: the sound has ended
    }
}
