/*
 * Keeps one record for the whole process, which the filters fill through the Record functions and
 * the runner reads through the exported calls. Each of these functions takes the store's lock,
 * since samples and ends arrive on several threads. The order is reset, run a request, then read:
 * StandInsSample hands out pointers into the record itself, and the next reset ends their life.
 */
#include "tests/wine/standin_store.h"

#include <crit_sec.h>

#include <string.h>

#include <vector>

namespace {

struct RecordedSample {
    std::vector<BYTE> bytes;
    LONGLONG start = 0, stop = 0;
    HRESULT timeResult = E_FAIL;
};

struct Store {
    CCritSec lock;
    std::vector<RecordedSample> samples[kStandInStreamCount];
    StandInSummary summary = {};
    bool named = false;
};

// Built on the first call, whoever makes it, so no order of static construction matters.
Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace

namespace standins {

// Copies the bytes, as the sender may refill its buffer once Receive returns. The copy is made
// before the lock is taken, so a large picture does not hold up the sound. A sample without
// readable data is still counted, with no bytes.
void RecordSample(StandInStream stream, IMediaSample* sample) {
    RecordedSample record;
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (SUCCEEDED(sample->GetPointer(&data)) && data && length > 0)
        record.bytes.assign(data, data + length);
    record.timeResult = sample->GetTime(&record.start, &record.stop);
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    store.samples[stream].push_back(std::move(record));
    ++store.summary.samples[stream];
}

void RecordEndOfStream(StandInStream stream) {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    ++store.summary.endOfStreams[stream];
}

void RecordWriterEndOfStream() {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    ++store.summary.writerEndOfStreams;
}

void RecordMultiplexerPass() {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    ++store.summary.multiplexerPasses;
}

void RecordCreated() {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    ++store.summary.filtersCreated;
}

void RecordDestroyed() {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    ++store.summary.filtersDestroyed;
}

void RecordFileName(LPCOLESTR name) {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    store.named = true;
    size_t n = 0;
    // Stops at index MAX_PATH - 1 at the latest, which leaves room for the closing zero; a longer
    // name is cut.
    for (; name && name[n] && n + 1 < MAX_PATH; ++n) store.summary.writerFileName[n] = name[n];
    store.summary.writerFileName[n] = 0;
}

void RecordWriterJoined() {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    // Judged at the moment of joining, so a name given later does not change it. The named flag
    // lasts until StandInsReset.
    store.summary.writerNamedBeforeJoining = store.named;
}

void RecordPictureType(const AM_MEDIA_TYPE& type) {
    // The check makes the cast below valid; a type that fails it leaves the earlier values
    // standing.
    if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER)) return;
    const BITMAPINFOHEADER& header =
        reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    store.summary.pictureWidth = header.biWidth;
    store.summary.pictureHeight = header.biHeight;
    store.summary.pictureBitCount = header.biBitCount;
    store.summary.pictureSubtype = type.subtype;
}

void RecordSoundType(const AM_MEDIA_TYPE& type) {
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < 16) return;
    // The block may be only 16 bytes long, so cbSize, which lies behind them, must not be read.
    const WAVEFORMATEX& format = *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    store.summary.soundRate = format.nSamplesPerSec;
    store.summary.soundChannels = format.nChannels;
    store.summary.soundBits = format.wBitsPerSample;
}

}  // namespace standins

// The filter counts go to zero too, so a filter that outlives the reset later shows up as
// destroyed but not created.
DV_STANDINS_API void StandInsReset(void) {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    for (auto& samples : store.samples) samples.clear();
    store.summary = StandInSummary{};
    store.named = false;
}

DV_STANDINS_API void StandInsSummarize(StandInSummary* summary) {
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    *summary = store.summary;
}

DV_STANDINS_API const BYTE* StandInsSample(LONG stream, LONG index, LONG* length, LONGLONG* start,
                                           LONGLONG* stop, HRESULT* timeResult) {
    // On a null return the output parameters are left untouched.
    if (stream < 0 || stream >= kStandInStreamCount || index < 0) return nullptr;
    Store& store = TheStore();
    CAutoLock lock(&store.lock);
    const auto& samples = store.samples[stream];
    if (size_t(index) >= samples.size()) return nullptr;
    const RecordedSample& sample = samples[size_t(index)];
    *length = LONG(sample.bytes.size());
    *start = sample.start;
    *stop = sample.stop;
    *timeResult = sample.timeResult;
    // Stays valid until the next reset: a finished request records nothing more.
    static const BYTE kEmpty = 0;
    // An empty vector may return null from data(), which would look like the end of the stream, so
    // an empty sample gets a real address.
    return sample.bytes.empty() ? &kEmpty : sample.bytes.data();
}
