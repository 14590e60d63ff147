#include "import/dv_file_record.h"

#include <new>
#include <set>

#include "common/com_ptr.h"
#include "common/dv_facts.h"

namespace {

// Every record made and not yet closed. The host's thread is the only one that calls.
std::set<const void*>& LiveRecords() {
    static std::set<const void*> records;
    return records;
}

// The platform's report of the opened file's sound, 0 where it gives none. For an interleaved
// file this is the only place the true rate shows: the AVI headers describe no sound stream.
// So it is for a sound stream whose header gives no sample size.
int32_t ReportedAudioBytesPerSecond(IAMMultiMediaStream* stream) {
    ComPtr<IMediaStream> media;
    if (FAILED(stream->GetMediaStream(MSPID_PrimaryAudio, media.Put())) || !media) return 0;
    ComPtr<IAudioMediaStream> audio;
    if (FAILED(media.QueryInto(IID_IAudioMediaStream, &audio)) || !audio) return 0;
    WAVEFORMATEX format = {};
    if (FAILED(audio->GetFormat(&format))) return 0;
    if (format.nAvgBytesPerSec == 0 || format.nAvgBytesPerSec > 0x7FFFFFFFu) return 0;
    return int32_t(format.nAvgBytesPerSec);
}

}  // namespace

DvFileRecord* CreateFileRecord(const WCHAR* widePath, const FileFacts& facts) {
    ComPtr<IDirectDraw> directDraw;
    if (FAILED(DirectDrawCreate(nullptr, directDraw.Put(), nullptr)) || !directDraw) return nullptr;
    if (FAILED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) return nullptr;

    ComPtr<IAMMultiMediaStream> stream;
    if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAMMultiMediaStream, stream.PutVoid())) ||
        !stream) {
        return nullptr;
    }
    if (FAILED(stream->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, nullptr))) return nullptr;
    // A file the platform cannot decode is opened all the same; its frame and audio requests
    // then find no stream to read and deliver nothing.
    stream->AddMediaStream(directDraw.Get(), &MSPID_PrimaryVideo, 0, nullptr);
    stream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr);
    stream->OpenFile(widePath, 0);

    auto* record = new (std::nothrow) DvFileRecord{};
    if (!record) return nullptr;
    record->sourceWidth = facts.sourceWidth;
    record->sourceHeight = facts.sourceHeight;
    record->audioBytesPerSecond = facts.audioBytesPerSecond;
    if (facts.interleaved || facts.audioBytesPerSecond <= 0) {
        if (const int32_t reported = ReportedAudioBytesPerSecond(stream.Get())) {
            record->audioBytesPerSecond = reported;
        }
    }
    if (record->audioBytesPerSecond <= 0) record->audioBytesPerSecond = dv::kAudioBytesPerSecond32k;
    if (!LiveRecords().insert(record).second) {
        delete record;
        return nullptr;
    }
    record->multiMediaStream = stream.Detach();
    record->directDraw = directDraw.Detach();
    return record;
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
