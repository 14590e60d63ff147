/*
 * Drives one byte buffer through three readers in turn: the header parser on the bytes in memory,
 * then the AVIFile API and the multimedia stream on a scratch copy. The parser's outcome changes
 * nothing later; the AVIFile probe alone decides whether the multimedia stream runs and what the
 * caller gets back. Nothing is kept between calls but the scratch file, which the next input
 * overwrites.
 */
#include "tests/amstream/avi_fuzz_target.h"

#include <amstream.h>
#include <vfw.h>
#include <windows.h>

#include <fstream>
#include <vector>

#include "common/com_ptr.h"
#include "platform/avifile/avi_header_reader.h"

namespace {

void ParseFromMemory(const uint8_t* data, size_t size) {
    dvavifile::MemoryByteSource source(data, size);
    dvavifile::AviFileHeaders headers;
    if (FAILED(dvavifile::ReadAviHeaders(source, &headers))) return;
    // The volatile sink keeps the compiler from dropping these reads of the parsed headers.
    volatile uint32_t sink = headers.TotalFrames();
    for (const dvavifile::AviStreamHeaders& stream : headers.streams) sink = sink + stream.header.length;
    (void)sink;
}

bool ProbeWithAviFile(const std::string& path) {
    AVIFileInit();
    PAVIFILE file = nullptr;
    bool opened = SUCCEEDED(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr));
    if (opened) {
        AVIFILEINFOA info;
        AVIFileInfoA(file, &info, sizeof info);
        // Asks for one index past the reported count, so with two streams it tries 0, 1 and 2; the
        // first refusal ends the loop.
        for (LONG i = 0; i < LONG(info.dwStreams) + 1; ++i) {
            PAVISTREAM stream = nullptr;
            if (FAILED(AVIFileGetStream(file, &stream, 0, i))) break;
            AVISTREAMINFOA streamInfo;
            AVIStreamInfoA(stream, &streamInfo, sizeof streamInfo);
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    AVIFileExit();
    return opened;
}

void ReadFrameAndSound(IAMMultiMediaStream* mms) {
    ComPtr<IMediaStream> stream;
    if (SUCCEEDED(mms->GetMediaStream(MSPID_PrimaryVideo, stream.Put()))) {
        ComPtr<IDirectDrawMediaStream> video = stream.Query<IDirectDrawMediaStream>(IID_IDirectDrawMediaStream);
        ComPtr<IDirectDrawStreamSample> sample;
        if (video && SUCCEEDED(video->CreateSample(nullptr, nullptr, 0, sample.Put()))) {
            // With no flags Update blocks until the sample is filled, so the second call moves on
            // to the next frame.
            sample->Update(0, nullptr, nullptr, 0);
            sample->Update(0, nullptr, nullptr, 0);
        }
    }
    if (SUCCEEDED(mms->GetMediaStream(MSPID_PrimaryAudio, stream.Put()))) {
        ComPtr<IAudioMediaStream> audio = stream.Query<IAudioMediaStream>(IID_IAudioMediaStream);
        WAVEFORMATEX format;
        ComPtr<IAudioData> data;
        if (!audio || FAILED(audio->GetFormat(&format)) ||
            FAILED(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData, data.PutVoid())))
            return;
        // SetBuffer is handed this memory without ownership, so the vector must outlive the
        // updates. At 32000 Hz, 16-bit stereo, 8192 bytes hold 64 ms.
        std::vector<BYTE> buffer(8192);
        data->SetFormat(&format);
        data->SetBuffer(DWORD(buffer.size()), buffer.data(), 0);
        ComPtr<IAudioStreamSample> sample;
        if (SUCCEEDED(audio->CreateSample(data.Get(), 0, sample.Put()))) {
            sample->Update(0, nullptr, nullptr, 0);
            sample->Update(0, nullptr, nullptr, 0);
        }
    }
}

void OpenMultiMediaStream(const std::string& path) {
    ComPtr<IAMMultiMediaStream> mms;
    if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAMMultiMediaStream, mms.PutVoid())))
        return;
    mms->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, nullptr);
    mms->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr);
    mms->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr);
    WCHAR wide[1024];
    // The length -1 converts the terminator too; a path that does not fit in 1024 wide characters
    // yields 0 and ends here.
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 1024) <= 0) return;
    // Samples can be updated only while the stream runs, hence the state change before any read.
    if (FAILED(mms->OpenFile(wide, 0)) || FAILED(mms->SetState(STREAMSTATE_RUN))) return;
    ReadFrameAndSound(mms.Get());
}

}  // namespace

bool FuzzAviOpenPath(const uint8_t* data, size_t size, const std::string& scratch) {
    ParseFromMemory(data, size);
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (!ProbeWithAviFile(scratch)) return false;
    OpenMultiMediaStream(scratch);
    return true;
}
