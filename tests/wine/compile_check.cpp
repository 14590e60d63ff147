#include "tests/wine/compile_check.h"

#include <dshow.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/wine/checks.h"
#include "common/dv_facts.h"
#include "host/compiler_records.h"
#include "host/compiler_selectors.h"
#include "tests/wine/standin_recording.h"
#include "tests/wine/wine_host.h"

namespace {

// DvFeed stamps its samples 33 ms apart.
constexpr LONGLONG kSampleSpacing = 330000;
// Where the second export of a session begins: off the 15-frame sound pattern's start.
constexpr int32_t kLaterFirstFrame = 37;

struct RecordedSample {
    const BYTE* bytes = nullptr;
    LONG length = 0;
    LONGLONG start = 0, stop = 0;
    HRESULT timeResult = E_FAIL;
};

bool Sample(StandInStream stream, LONG index, RecordedSample* sample) {
    sample->bytes = StandInsSample(stream, index, &sample->length, &sample->start, &sample->stop,
                                   &sample->timeResult);
    return sample->bytes != nullptr;
}

// The stream's samples in order: their count, each one's bytes and time stamps.
// Sample i must be frame first + i of the timeline, stamped from 0: each export's streams
// start their clock anew.
template <typename Expected>
void CheckStream(StandInStream stream, const char* what, LONG recorded, int32_t first, int frames,
                 Expected expected, Checks& checks) {
    checks.Expect(recorded == frames, "%s: %ld samples arrived, want %d", what, long(recorded),
                  frames);
    int wrong = 0;
    for (LONG i = 0; i < recorded && i < frames && wrong < 4; ++i) {
        RecordedSample sample;
        if (!Sample(stream, i, &sample)) break;
        const std::vector<uint8_t> want = expected(first + int32_t(i));
        const bool same = size_t(sample.length) == want.size() &&
                          memcmp(sample.bytes, want.data(), want.size()) == 0;
        if (!checks.Expect(
                same, "%s: sample %ld (%ld bytes) is not frame %ld as rendered (%u bytes)", what,
                long(i), long(sample.length), long(first + i), unsigned(want.size())))
            ++wrong;
        const bool stamped = sample.timeResult == S_OK && sample.start == i * kSampleSpacing &&
                             sample.stop == (i + 1) * kSampleSpacing;
        if (!checks.Expect(stamped, "%s: sample %ld stamped %lld..%lld (0x%08lx)", what, long(i),
                           sample.start, sample.stop, sample.timeResult))
            ++wrong;
    }
}

void CheckEncodedOrder(LONG recorded, int frames, Checks& checks) {
    checks.Expect(recorded == frames, "encoded: %ld samples reached the multiplexer, want %d",
                  long(recorded), frames);
    for (LONG i = 0; i < recorded; ++i) {
        RecordedSample sample;
        if (!Sample(kStandInEncoded, i, &sample) || sample.length < 4) break;
        LONG number = -1;
        memcpy(&number, sample.bytes, 4);
        if (!checks.Expect(number == i, "encoded: sample %ld carries picture %ld", long(i),
                           long(number)))
            break;
    }
}

std::wstring Widen(const char* text) {
    std::wstring wide;
    for (; *text; ++text) wide += wchar_t(static_cast<unsigned char>(*text));
    return wide;
}

// One compile request of frames [first, first + frames) in the running session, and what
// reached the stand-ins.
void CheckOneRequest(host::CompileEntryFn entry, WineHost& host, const char* outputPath,
                     int32_t first, int frames, Checks& checks) {
    StandInsReset();
    host.soundFrames.clear();

    // The host holds the output file open, without delete sharing, when it asks for the export.
    HANDLE hostHandle = CreateFileA(outputPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    checks.Expect(hostHandle != INVALID_HANDLE_VALUE, "the host cannot open %s", outputPath);

    host::CompileRecord record;
    memset(&record, 0, sizeof record);
    lstrcpynA(record.outputPath, outputPath, sizeof record.outputPath);
    record.outputFileHandle = hostHandle;
    record.currentFrame = first;
    record.endFrame = first + frames;
    record.compileId = WineHost::kCompileId;

    const DWORD started = GetTickCount();
    const int32_t answer = entry(host::selCompile, host.Params(), &record, 0);
    const DWORD took = GetTickCount() - started;
    checks.Note("compile request of frames %ld..%ld answered %d in %lu ms", long(first),
                long(first + frames - 1), answer, static_cast<unsigned long>(took));
    checks.Expect(answer == 0, "the compile request from frame %ld answers %d, want 0", long(first),
                  answer);

    StandInSummary summary;
    StandInsSummarize(&summary);
    checks.Expect(summary.filtersCreated == 3, "%ld stand-ins created, want 3",
                  long(summary.filtersCreated));
    checks.Expect(summary.filtersDestroyed == summary.filtersCreated,
                  "%ld of %ld stand-ins still alive after the request",
                  long(summary.filtersCreated - summary.filtersDestroyed),
                  long(summary.filtersCreated));
    checks.Expect(summary.writerNamedBeforeJoining,
                  "the file writer joined the graph before it was named");
    checks.Expect(Widen(outputPath) == summary.writerFileName,
                  "the file writer was named otherwise");
    checks.Expect(summary.pictureWidth == dv::kNtsc.width &&
                      summary.pictureHeight == dv::kNtsc.height && summary.pictureBitCount == 24 &&
                      summary.pictureSubtype == MEDIASUBTYPE_RGB24,
                  "pictures connected as %ldx%ld, %ld bits", long(summary.pictureWidth),
                  long(summary.pictureHeight), long(summary.pictureBitCount));
    checks.Expect(
        summary.soundRate == 32000 && summary.soundChannels == 2 && summary.soundBits == 16,
        "sound connected as %lu Hz, %u channels, %u bits",
        static_cast<unsigned long>(summary.soundRate), summary.soundChannels, summary.soundBits);

    CheckStream(kStandInPictures, "pictures", summary.samples[kStandInPictures], first, frames,
                WineHost::Rgb24Of, checks);
    CheckStream(kStandInSound, "sound", summary.samples[kStandInSound], first, frames,
                WineHost::SoundOf, checks);
    CheckEncodedOrder(summary.samples[kStandInEncoded], frames, checks);
    checks.Note("the stand-ins received %ld pictures, %ld sound blocks, %ld encoded frames",
                long(summary.samples[kStandInPictures]), long(summary.samples[kStandInSound]),
                long(summary.samples[kStandInEncoded]));
    for (int stream = 0; stream < kStandInStreamCount; ++stream) {
        checks.Expect(summary.endOfStreams[stream] == 1, "stream %d ended %ld times, want once",
                      stream, long(summary.endOfStreams[stream]));
    }
    checks.Expect(summary.multiplexerPasses == 1,
                  "the multiplexer ended its output %ld times, want once",
                  long(summary.multiplexerPasses));
    checks.Expect(summary.writerEndOfStreams >= 1, "the file writer's stream never ended");

    int wrongFrames = 0;
    for (size_t i = 0; i < host.soundFrames.size(); ++i)
        wrongFrames += host.soundFrames[i] != first + int32_t(i);
    checks.Expect(host.soundFrames.size() == size_t(frames) && wrongFrames == 0,
                  "the host was asked for the sound of %u frames, want %ld..%ld in order",
                  unsigned(host.soundFrames.size()), long(first), long(first + frames - 1));

    // The request closed the host's handle: nothing holds the file any more.
    HANDLE exclusive = CreateFileA(outputPath, GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    checks.Expect(exclusive != INVALID_HANDLE_VALUE,
                  "the host's handle on the output file is still open");
    if (exclusive != INVALID_HANDLE_VALUE) CloseHandle(exclusive);
}

}  // namespace

int CheckCompileRequests(const char* pluginFolder, const char* outputPath, int frames) {
    Checks checks("compile");
    const std::string path = std::string(pluginFolder) + "\\DvCompile.prm";
    HMODULE module = LoadLibraryA(path.c_str());
    if (!checks.Expect(module != nullptr, "%s does not load", path.c_str())) return checks.Finish();
    auto entry = reinterpret_cast<host::CompileEntryFn>(
        reinterpret_cast<void*>(GetProcAddress(module, host::kCompileEntryName)));
    if (!checks.Expect(entry != nullptr, "no xCompileEntry")) return checks.Finish();

    WineHost host;
    host::CompilerInfoRecord info = {};
    checks.Expect(entry(host::selStartup, host.Params(), &info, 0) == 0,
                  "start-up does not answer 0");
    CheckOneRequest(entry, host, outputPath, 0, frames, checks);
    // A second export in the same session, from a later frame: DvFeed is still loaded, with
    // what the first export left in its module-wide state.
    CheckOneRequest(entry, host, outputPath, kLaterFirstFrame, frames / 3 + 1, checks);
    checks.Expect(!host.wrongCompileId, "a render callback came with another compile id");
    checks.Expect(entry(host::selShutdown, host.Params(), nullptr, 0) == 0,
                  "shutdown does not answer 0");
    FreeLibrary(module);
    return checks.Finish();
}
