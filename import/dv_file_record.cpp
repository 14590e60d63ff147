#include "import/dv_file_record.h"

#include <new>
#include <set>

#include "common/com_ptr.h"
#include "common/dv_facts.h"
#include "host/importer_selectors.h"
#include "import/opened_streams.h"

namespace {

// Every record made and not yet closed. The host's thread is the only one that calls.
std::set<const void*>& LiveRecords() {
    static std::set<const void*> records;
    return records;
}

}  // namespace

int32_t CreateFileRecord(const WCHAR* widePath, const FileFacts& facts, DvFileRecord** out) {
    *out = nullptr;
    ComPtr<IDirectDraw> directDraw;
    if (FAILED(DirectDrawCreate(nullptr, directDraw.Put(), nullptr)) || !directDraw) return host::kImportNotDv;
    if (FAILED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) return host::kImportNotDv;

    ComPtr<IAMMultiMediaStream> stream;
    if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAMMultiMediaStream, stream.PutVoid())) ||
        !stream) {
        return host::kImportNotDv;
    }
    if (FAILED(stream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, nullptr))) return host::kImportNotDv;
    // A file the platform cannot decode is opened all the same; its frame and audio requests
    // then find no stream to read and deliver nothing. What the streams do report must be what
    // the host is told.
    stream->AddMediaStream(directDraw.Get(), &MSPID_PrimaryVideo, 0, nullptr);
    stream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr);
    stream->OpenFile(widePath, 0);
    bool pictureReported = false;
    int32_t answer = CheckOpenedPicture(stream.Get(), &pictureReported);
    if (answer != host::kImportServed) return answer;
    int32_t reportedBytesPerSecond = 0;
    answer = SettleOpenedSound(stream.Get(), pictureReported && !facts.interleaved, &reportedBytesPerSecond);
    if (answer != host::kImportServed) return answer;

    auto* record = new (std::nothrow) DvFileRecord{};
    if (!record) return host::kImportNotDv;
    record->sourceWidth = facts.sourceWidth;
    record->sourceHeight = facts.sourceHeight;
    // The sound's format, not its header, gives the rate: a header may say anything.
    record->audioBytesPerSecond = reportedBytesPerSecond > 0 ? reportedBytesPerSecond : facts.audioBytesPerSecond;
    if (record->audioBytesPerSecond <= 0) record->audioBytesPerSecond = dv::kAudioBytesPerSecond32k;
    if (!LiveRecords().insert(record).second) {
        delete record;
        return host::kImportNotDv;
    }
    record->multiMediaStream = stream.Detach();
    record->directDraw = directDraw.Detach();
    *out = record;
    return host::kImportServed;
}

DvFileRecord* FindFileRecord(const void* handle) {
    if (!handle || LiveRecords().count(handle) == 0) return nullptr;
    return static_cast<DvFileRecord*>(const_cast<void*>(handle));
}

void CloseFileRecord(const void* handle) {
    DvFileRecord* record = FindFileRecord(handle);
    if (!record) return;
    LiveRecords().erase(record);
    if (record->multiMediaStream) {
        record->multiMediaStream->Release();
        record->multiMediaStream = nullptr;
    }
    if (record->directDraw) {
        record->directDraw->Release();
        record->directDraw = nullptr;
    }
    delete record;
}
