// DvImport as the host drives it on Wine: its descriptive answers (start-up, the file and format
// descriptions, the selectors with fixed answers), and the probe of real files through Wine's
// AVIFile library: DV AVI files from the peers are opened and described from their own headers,
// the others are refused with their codes and leave the host's slot alone.
#include "tests/wine/importer_checks.h"

#include <string.h>

#include <string>
#include <vector>

#include "host/host_fourcc.h"
#include "host/host_services.h"
#include "host/host_wiring.h"
#include "host/importer_records.h"
#include "host/importer_selectors.h"
#include "tests/wine/record_bytes.h"

namespace {

using host::ImportEntryFn;

// The host's memory services for the audio request: plain heap blocks, counted.
int g_liveBlocks = 0;
// The count is global, not per host, so a caller compares it before and after one request to learn
// how many blocks that request kept.
class CountedHeap final : public host::ServiceHost<CountedHeap> {
public:
    CountedHeap() : ServiceHost(host::kServePointers) {}

private:
    void* AllocatePointer(int32_t bytes) override {
        // Refused before it is counted; converted to SIZE_T, a negative size would become a huge
        // one.
        if (bytes < 0) return nullptr;
        ++g_liveBlocks;
        // The conversion comes before the addition, so the largest int32_t does not overflow, and
        // a request for 0 bytes still asks the heap for 1.
        return HeapAlloc(GetProcessHeap(), 0, SIZE_T(bytes) + 1);
    }
    void ReleasePointer(void* block) override {
        --g_liveBlocks;
        HeapFree(GetProcessHeap(), 0, block);
    }
};

// `memory` is declared before `params` so that it exists when its services are wired in and is
// destroyed after the record that refers to it. One ImportHost serves a whole session, from
// start-up to shutdown.
struct ImportHost {
    CountedHeap memory;
    host::HostParams params{};
    ImportHost() { params.hostServices = memory.Services(); }
};

// What the last two arguments carry depends on the selector. Start-up takes its record third and
// the descriptions take theirs fourth; open and close take the address of the handle slot third,
// while the frame and audio requests take the handle itself.
int32_t Call(ImportEntryFn entry, ImportHost& host, uint32_t selector, void* third,
             void* fourth) {
    return entry(selector, &host.params, third, fourth);
}

// Compares the whole record, not just the fields the importer sets: a write outside the listed
// offsets fails as surely as a wrong value.
void CheckStartup(ImportEntryFn entry, ImportHost& host, Checks& checks) {
    host::ImporterStartupRecord info;
    Fill(&info);
    checks.Expect(Call(entry, host, host::selImportStartup, &info, nullptr) == 0,
                  "start-up does not answer 0");
    std::vector<uint8_t> want = Untouched<host::ImporterStartupRecord>();
    // Pairs of byte offset and 32-bit value. Offsets 0 and 8 are absent on purpose of the
    // comparison: those words must come back as they were filled.
    const uint32_t fields[][2] = {{4, 1},  {12, 0}, {16, 0}, {20, 0}, {24, 0}, {28, 1},
                                  {32, 0}, {36, 0}, {40, 1}, {44, 0}, {48, 1}, {52, 1}};
    for (const auto& field : fields) Put32(want, field[0], field[1]);
    ExpectBytes(info, want, "start-up record", checks);
}

// The file description from the module-wide values: `duration` in time units, `bytesPerSecond`.
std::vector<uint8_t> DescriptionOf(int32_t duration, int32_t bytesPerSecond) {
    // Starts from the filled record and sets only what the importer must write, so the gaps count
    // too: bytes 10 and 11, for instance, must keep the marker. Offsets such as 2 and 162 are not
    // multiples of four, hence byte offsets into a vector.
    std::vector<uint8_t> want = Untouched<host::FileDescriptionRecord>();
    want[0] = 1;
    want[1] = 1;
    Put32(want, 2, 720);
    Put32(want, 6, 480);
    Put16(want, 12, 24);
    Put32(want, 14, 0);
    want[31] = 0;
    want[32] = 0;
    Put32(want, 162, 2997);
    Put32(want, 166, 100);
    // Callers pass frames times 100, which pairs with the 2997 and 100 above: 300 frames give
    // 30000, and 30000 / 2997 is about 10.01 seconds. The same duration is wanted again at offset
    // 318.
    Put32(want, 170, uint32_t(duration));
    want[175] = 1;
    want[176] = 1;
    // Four bytes for each sample frame: 128000 bytes per second want 32000 here, and 0 stays 0.
    Put32(want, 310, uint32_t(bytesPerSecond / 4));
    Put32(want, 314, 16);
    Put32(want, 318, uint32_t(duration));
    return want;
}

// No handle is passed, so the answer reflects whatever the module last probed. Call this straight
// after the open it is meant to describe, before another file replaces those values.
void CheckDescription(ImportEntryFn entry, ImportHost& host, int32_t duration,
                      int32_t bytesPerSecond, const char* what, Checks& checks) {
    host::FileDescriptionRecord description;
    Fill(&description);
    checks.Expect(Call(entry, host, host::selImportDescribeFile, nullptr, &description) == 0,
                  "%s: describe file does not answer 0", what);
    ExpectBytes(description, DescriptionOf(duration, bytesPerSecond), what, checks);
}

void CheckFormats(ImportEntryFn entry, ImportHost& host, Checks& checks) {
    host::FormatDescriptionRecord format;
    Fill(&format);
    // The format index travels in the pointer argument itself; it is not the address of an index.
    checks.Expect(Call(entry, host, host::selImportDescribeFormat, reinterpret_cast<void*>(0),
                       &format) == 0,
                  "format 0 does not answer 0");
    std::vector<uint8_t> want = Untouched<host::FormatDescriptionRecord>();
    Put32(want, 0, host::kFileTypeAvi);
    PutText(want, 12, "Captured by DV cam. dvsd format");
    PutText(want, 268, "Dvsd");
    PutText(want, 300, "avi");
    ExpectBytes(format, want, "format 0", checks);

    // Indexes on both sides of 0 must be refused. The record is filled again for each one, because
    // format 0 and any faulty answer before it would leave bytes behind; intptr_t keeps -1
    // negative when it becomes a pointer.
    for (intptr_t index : {1, 2, -1}) {
        Fill(&format);
        checks.Expect(Call(entry, host, host::selImportDescribeFormat,
                           reinterpret_cast<void*>(index), &format) == host::kImportNotDv,
                      "format %d does not answer 301", int(index));
        ExpectBytes(format, Untouched<host::FormatDescriptionRecord>(),
                    "the record of another format index", checks);
    }
}

void CheckFixedAnswers(ImportEntryFn entry, ImportHost& host, Checks& checks) {
    struct Row {
        uint32_t selector;
        int32_t answer;
    };
    // Selector and wanted answer: 15 and 16 answer 1, the rest 0, including the far values 100 and
    // 0xFFFFFFFF.
    const Row rows[] = {{15, 1}, {16, 1}, {2, 0},  {3, 0},  {9, 0},           {10, 0},
                        {11, 0}, {12, 0}, {13, 0}, {17, 0}, {100, 0}, {0xFFFFFFFFu, 0}};
    for (const Row& row : rows) {
        // New buffers for each row, so a stray write is reported against the selector that made it
        // and not against those after it.
        std::vector<uint8_t> third(512, kRecordMarker), fourth(512, kRecordMarker);
        checks.Expect(Call(entry, host, row.selector, third.data(), fourth.data()) == row.answer,
                      "selector %lu does not answer %d", static_cast<unsigned long>(row.selector),
                      row.answer);
        checks.Expect(third == std::vector<uint8_t>(512, kRecordMarker) &&
                          fourth == std::vector<uint8_t>(512, kRecordMarker),
                      "selector %lu wrote into its records",
                      static_cast<unsigned long>(row.selector));
    }
}

// The header values the importer reports, read from the file's own bytes: the main header's
// frame count and the byte rate of the first "auds" stream header: its rate in samples per
// scale, times the sample size. The platform's multiplexer writes a scale equal to the sample
// size, so there the byte rate is the rate field itself; ffmpeg writes scale 1 and the rate in
// sample frames per second.
struct FileHeaders {
    bool read = false;
    uint32_t totalFrames = 0;
    uint32_t audioBytesPerSecond = 0;
};

// Searches the first 64 KiB for the chunk tags instead of walking the file's list structure. A
// file that cannot be opened or has no main header there comes back with `read` false.
FileHeaders ReadHeaders(const std::string& path) {
    FileHeaders headers;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return headers;
    std::vector<char> bytes(64 * 1024);
    DWORD got = 0;
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    // Cut to what was really read, so the zeros the vector began with are never searched; a failed
    // read leaves nothing to search.
    bytes.resize(got);
    // Copies the word because a tag may sit at any alignment, and gives 0 when the word would run
    // past the bytes read.
    auto word = [&](size_t at) {
        uint32_t value = 0;
        if (at + 4 <= bytes.size()) memcpy(&value, &bytes[at], 4);
        return value;
    };
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (memcmp(&bytes[i], "avih", 4) == 0 && !headers.read) {
            // The 8 skips the tag and the chunk size; the frame count lies 16 bytes into the main
            // header.
            headers.totalFrames = word(i + 8 + 16);
            headers.read = true;
        }
        // Only the first audio stream with a nonzero rate counts; later ones are passed over.
        if (memcmp(&bytes[i], "strh", 4) == 0 && i + 12 <= bytes.size() &&
            memcmp(&bytes[i + 8], "auds", 4) == 0 && headers.audioBytesPerSecond == 0) {
            const uint32_t scale = word(i + 8 + 20), rate = word(i + 8 + 24);
            const uint32_t sampleSize = word(i + 8 + 44);
            // Scale 1, rate 32000 and sample size 4 give 128000, and so do scale 4, rate 128000
            // and size 4. The product is taken in 64 bits so that a large rate cannot overflow
            // before the division.
            if (scale != 0) headers.audioBytesPerSecond = uint32_t(uint64_t(rate) * sampleSize / scale);
        }
    }
    return headers;
}

struct FileRow {
    const char* name;
    int32_t answer;
    bool interleaved;  // one DV stream: the description keeps 128000 bytes per second
};

const FileRow kFiles[] = {
    {"ffmpeg-32k.avi", host::kImportServed, false},
    {"dvgrab-type2.avi", host::kImportServed, false},
    {"dvgrab-type1.avi", host::kImportServed, true},
    {"no-sound.avi", host::kImportNoUsableStream, false},
    {"capital-handler.avi", host::kImportNotDv, false},
    {"mjpeg.avi", host::kImportNotDv, false},
    {"not-avi.avi", host::kImportNotDv, false},
    {"missing.avi", host::kImportNotDv, false},
};

// A frame at its own size and a fifth of a second of sound: the requests answer 0 on Wine
// whatever its multimedia streaming makes of the file; whether a picture arrived is noted.
void ReadFromOpenedFile(ImportEntryFn entry, ImportHost& host, void* handle, const char* name,
                        Checks& checks) {
    std::vector<uint8_t> pixels(720 * 480 * 4, kRecordMarker);
    host::FrameRequestRecord frame;
    Fill(&frame);
    frame.width = 720;
    frame.height = 480;
    frame.rowBytes = 720 * 4;
    frame.pixels = pixels.data();
    frame.bufferBytes = uint32_t(pixels.size());
    frame.position = 0;
    checks.Expect(Call(entry, host, host::selImportFrame, handle, &frame) == 0,
                  "%s: the frame request does not answer 0", name);
    size_t written = 0;
    bool seen[256] = {};
    int values = 0;
    for (uint8_t byte : pixels) {
        written += byte != kRecordMarker;
        // Counts distinct byte values. A buffer left partly at the marker and partly at one fill
        // value gives 2, which is why the note below asks for more than 2 before it speaks of a
        // picture.
        values += seen[byte] ? 0 : 1;
        seen[byte] = true;
    }
    // One value throughout: the surface as created, Wine decoded no picture into it.
    checks.Note("%s: frame 0 on Wine: %u of %u bytes written, %s", name, unsigned(written),
                unsigned(pixels.size()), values > 2 ? "a picture" : "no picture decoded");

    std::vector<uint8_t> sound(25600, kRecordMarker);
    host::AudioRequestRecord audio;
    Fill(&audio);
    audio.start = 0;
    audio.count = uint32_t(sound.size());
    audio.buffer = sound.data();
    // The change is what matters, not the total: blocks the importer already held before this
    // request are not charged to it.
    const int liveBefore = g_liveBlocks;
    const DWORD began = GetTickCount();
    checks.Expect(Call(entry, host, host::selImportAudio, handle, &audio) == 0,
                  "%s: the audio request does not answer 0", name);
    checks.Expect(g_liveBlocks == liveBefore, "%s: the audio request kept %d host blocks", name,
                  g_liveBlocks - liveBefore);
    size_t heard = 0;
    for (uint8_t byte : sound) heard += byte != kRecordMarker;
    checks.Note("%s: sound at 0 on Wine: %u of %u bytes written in %lu ms", name, unsigned(heard),
                unsigned(sound.size()), static_cast<unsigned long>(GetTickCount() - began));
}

// Takes one file through its life: headers read independently, open, description, reads, then two
// closes. A refused file stops after the open, with no handle to read from or close.
void CheckFile(ImportEntryFn entry, ImportHost& host, const std::string& folder,
               const FileRow& row, Checks& checks) {
    const std::string path = folder + "\\" + row.name;
    const FileHeaders headers = ReadHeaders(path);
    // Only a file that must open has to have headers, since the table also names files that are to
    // be refused, one of them missing.avi.
    if (row.answer == host::kImportServed &&
        !checks.Expect(headers.read, "%s: fixture missing or without a main header", row.name))
        return;
    host::OpenRequestRecord open;
    Fill(&open);
    // Strictly less, because the copy below takes the terminating zero as well.
    if (!checks.Expect(path.size() < sizeof open.path, "%s: path too long", row.name)) return;
    memcpy(open.path, path.c_str(), path.size() + 1);
    // A value that is neither null nor a plausible answer, so that a slot left alone, a slot
    // cleared and a slot given a handle can be told apart.
    void* slot = reinterpret_cast<void*>(uintptr_t(0xCDCDCDCD));
    const int32_t answer = Call(entry, host, host::selImportOpen, &slot, &open);
    checks.Expect(answer == row.answer, "%s: open answers %ld, want %ld", row.name,
                  static_cast<long>(answer), static_cast<long>(row.answer));
    // Branches on the actual answer, not the wanted one: a file that opens against expectation is
    // still described, read and closed.
    if (answer != host::kImportServed) {
        checks.Expect(slot == reinterpret_cast<void*>(uintptr_t(0xCDCDCDCD)),
                      "%s: a refused open wrote the slot", row.name);
        // Refused at the audio stream test: past the video test, so its values are kept.
        if (row.answer == host::kImportNoUsableStream && headers.read) {
            const std::string what = std::string(row.name) + " described after its refusal";
            CheckDescription(entry, host, int32_t(headers.totalFrames) * 100, 128000,
                             what.c_str(), checks);
        }
        return;
    }
    // Stops here because the later requests would pass this value to the importer as a handle.
    if (!checks.Expect(slot != nullptr && slot != reinterpret_cast<void*>(uintptr_t(0xCDCDCDCD)),
                       "%s: open answered 0 but stored no handle", row.name))
        return;
    // A served file with a separate sound stream is held to its own header's byte rate, so a wrong
    // default shows up as a mismatch at offset 310.
    const int32_t bytesPerSecond = row.interleaved ? 128000 : int32_t(headers.audioBytesPerSecond);
    const std::string what = std::string(row.name) + " described";
    CheckDescription(entry, host, int32_t(headers.totalFrames) * 100, bytesPerSecond,
                     what.c_str(), checks);
    ReadFromOpenedFile(entry, host, slot, row.name, checks);
    // Close receives the slot's address and so could change it, but must not. The second close
    // therefore passes the same handle value again, already closed, and must still answer 0.
    void* kept = slot;
    checks.Expect(Call(entry, host, host::selImportClose, &slot, nullptr) == 0,
                  "%s: close does not answer 0", row.name);
    checks.Expect(slot == kept, "%s: close changed the slot", row.name);
    checks.Expect(Call(entry, host, host::selImportClose, &slot, nullptr) == 0,
                  "%s: a second close does not answer 0", row.name);
}

// Gives null after recording the failure when the export is absent; the caller must test the
// result before using it.
ImportEntryFn LoadEntry(HMODULE module, Checks& checks) {
    FARPROC entry = GetProcAddress(module, host::kImportEntryName);
    checks.Expect(entry != nullptr, "no export %s", host::kImportEntryName);
    return reinterpret_cast<ImportEntryFn>(reinterpret_cast<void*>(entry));
}

}  // namespace

// Needs a module that has not opened a file since it was loaded, and an entry address that is not
// null: it is called without a test.
void CheckImporterSelectors(FARPROC entryAddress, Checks& checks) {
    auto entry = reinterpret_cast<ImportEntryFn>(reinterpret_cast<void*>(entryAddress));
    ImportHost host;
    CheckStartup(entry, host, checks);
    // Freshly loaded: nothing probed yet, so no duration and no sound rate.
    CheckDescription(entry, host, 0, 0, "description before any open", checks);
    CheckFormats(entry, host, checks);
    CheckFixedAnswers(entry, host, checks);
    checks.Expect(Call(entry, host, host::selImportShutdown, nullptr, nullptr) == 0,
                  "shutdown does not answer 0");
}

// Runs all the files in one session of one loaded module, in table order, so each open meets the
// state left by the file before it.
int CheckImporterFiles(const char* pluginFolder, const char* mediaFolder) {
    Checks checks("import");
    const std::string path = std::string(pluginFolder) + "\\DvImport.prm";
    HMODULE module = LoadLibraryA(path.c_str());
    if (!checks.Expect(module != nullptr, "DvImport.prm does not load (error %lu)",
                       GetLastError()))
        return checks.Finish();
    ImportEntryFn entry = LoadEntry(module, checks);
    if (entry) {
        // Lives inside this block, so the host and its services are gone before the library is
        // unloaded, and last through the shutdown call.
        ImportHost host;
        host::ImporterStartupRecord info;
        checks.Expect(Call(entry, host, host::selImportStartup, &info, nullptr) == 0,
                      "start-up does not answer 0");
        for (const FileRow& row : kFiles) CheckFile(entry, host, mediaFolder, row, checks);
        checks.Expect(Call(entry, host, host::selImportShutdown, nullptr, nullptr) == 0,
                      "shutdown does not answer 0");
    }
    FreeLibrary(module);
    return checks.Finish();
}
