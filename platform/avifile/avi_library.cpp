// The AVIFile library's functions over its two objects: a file, whose headers are read whole
// when it is opened, and its streams, each holding a reference on the file's headers. Reading
// only: there is no handler class other than the library's own AVI reader.
#include "platform/avifile/avi_header_reader.h"
#include "platform/support/single_interface_object.h"
#include "common/posix_io.h"

#include <vfw.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace dvavifile {
namespace {

namespace riff = dvsupport::riff;

std::mutex g_libraryLock;
unsigned g_libraryUsers = 0;

bool LibraryStarted() {
    std::lock_guard<std::mutex> guard(g_libraryLock);
    return g_libraryUsers > 0;
}

class FileByteSource final : public ByteSource {
public:
    FileByteSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* data, size_t size) const override {
        if (offset > size_ || size > size_ - offset) return false;
        return dvposix::ReadFullAt(fd_, data, size, offset) == static_cast<ssize_t>(size);
    }

private:
    int fd_;
    uint64_t size_;
};

// The library's handles answer only IUnknown: callers reach them through its functions.
class AviFile final : public dvsupport::SingleInterfaceObject<IAVIFile> {
public:
    explicit AviFile(std::shared_ptr<const AviFileHeaders> headers)
        : SingleInterfaceObject(IID_IUnknown), headers_(std::move(headers)) {}
    const std::shared_ptr<const AviFileHeaders>& Headers() const { return headers_; }

private:
    std::shared_ptr<const AviFileHeaders> headers_;
};

class AviStream final : public dvsupport::SingleInterfaceObject<IAVIStream> {
public:
    AviStream(std::shared_ptr<const AviFileHeaders> headers, size_t index)
        : SingleInterfaceObject(IID_IUnknown), headers_(std::move(headers)), index_(index) {}
    const AviStreamHeaders& Stream() const { return headers_->streams[index_]; }
    const AviFileHeaders& File() const { return *headers_; }

private:
    std::shared_ptr<const AviFileHeaders> headers_;
    size_t index_;
};

// The library's handles are its own objects; callers get them only from its functions.
AviFile* FileOf(PAVIFILE file) { return static_cast<AviFile*>(file); }
AviStream* StreamOf(PAVISTREAM stream) { return static_cast<AviStream*>(stream); }

HRESULT OpenHeaders(LPCSTR path, std::shared_ptr<const AviFileHeaders>* out) {
    // Only a regular file is an AVI file. A FIFO or a device is refused before it is opened:
    // opening a FIFO that no one writes waits for good. O_NONBLOCK covers one put in its place
    // between the two calls; the fstat below refuses it then.
    struct stat before;
    if (::stat(path, &before) != 0 || !S_ISREG(before.st_mode)) return AVIERR_FILEOPEN;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return AVIERR_FILEOPEN;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return AVIERR_FILEOPEN;
    }
    auto headers = std::make_shared<AviFileHeaders>();
    HRESULT hr = ReadAviHeaders(FileByteSource(fd, static_cast<uint64_t>(info.st_size)), headers.get());
    ::close(fd);
    if (FAILED(hr)) return hr;
    *out = std::move(headers);
    return S_OK;
}

template <class Record>
HRESULT CopyRecord(const Record& record, void* out, LONG size) {
    if (!out) return AVIERR_BADPARAM;
    if (size < 0) return AVIERR_BADSIZE;
    std::memcpy(out, &record, static_cast<size_t>(size) < sizeof record ? static_cast<size_t>(size)
                                                                           : sizeof record);
    return AVIERR_OK;
}

void CopyName(const std::string& name, char (&out)[64]) {
    size_t n = name.size() < sizeof out - 1 ? name.size() : sizeof out - 1;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

}  // namespace
}  // namespace dvavifile

using namespace dvavifile;

EXTERN_C void STDAPICALLTYPE AVIFileInit(void) {
    std::lock_guard<std::mutex> guard(g_libraryLock);
    ++g_libraryUsers;
}

// Files and streams still open stay usable; only new opens need the library started.
EXTERN_C void STDAPICALLTYPE AVIFileExit(void) {
    std::lock_guard<std::mutex> guard(g_libraryLock);
    if (g_libraryUsers > 0) --g_libraryUsers;
}

EXTERN_C HRESULT STDAPICALLTYPE AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, LPCLSID handler) {
    if (!file) return AVIERR_BADPARAM;
    *file = nullptr;
    if (!path) return AVIERR_BADPARAM;
    if (!LibraryStarted()) return CO_E_NOTINITIALIZED;
    if (mode & (OF_WRITE | OF_READWRITE | OF_CREATE)) return AVIERR_READONLY;
    if (handler && *handler != GUID_NULL) return REGDB_E_CLASSNOTREG;
    std::shared_ptr<const AviFileHeaders> headers;
    HRESULT hr = OpenHeaders(path, &headers);
    if (FAILED(hr)) return hr;
    *file = new AviFile(std::move(headers));
    return AVIERR_OK;
}

EXTERN_C ULONG STDAPICALLTYPE AVIFileRelease(PAVIFILE file) { return file ? file->Release() : 0; }

EXTERN_C HRESULT STDAPICALLTYPE AVIFileInfoA(PAVIFILE file, LPAVIFILEINFOA info, LONG size) {
    if (!file) return AVIERR_BADHANDLE;
    const AviFileHeaders& headers = *FileOf(file)->Headers();
    AVIFILEINFOA record{};
    record.dwMaxBytesPerSec = headers.main.maxBytesPerSec;
    // The main header's flags share their bit values with the AVIFILEINFO_ flags.
    record.dwFlags = headers.main.flags & (AVIFILEINFO_HASINDEX | AVIFILEINFO_MUSTUSEINDEX |
                                           AVIFILEINFO_ISINTERLEAVED | AVIFILEINFO_TRUSTCKTYPE |
                                           AVIFILEINFO_WASCAPTUREFILE | AVIFILEINFO_COPYRIGHTED);
    record.dwCaps = AVIFILECAPS_CANREAD;
    record.dwStreams = static_cast<DWORD>(headers.streams.size());
    record.dwSuggestedBufferSize = headers.main.suggestedBufferSize;
    record.dwWidth = headers.main.width;
    record.dwHeight = headers.main.height;
    // The file's time base is its frame period in microseconds, so dwLength counts frames.
    record.dwScale = headers.main.microSecPerFrame;
    record.dwRate = 1000000;
    record.dwLength = headers.TotalFrames();
    std::strcpy(record.szFileType, "AVI");
    return CopyRecord(record, info, size);
}

EXTERN_C HRESULT STDAPICALLTYPE AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type,
                                                 LONG occurrence) {
    if (!stream) return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file) return AVIERR_BADHANDLE;
    if (occurrence < 0) return AVIERR_NODATA;
    const std::shared_ptr<const AviFileHeaders>& headers = FileOf(file)->Headers();
    LONG seen = 0;
    for (size_t i = 0; i < headers->streams.size(); ++i) {
        if (type != 0 && headers->streams[i].header.fccType != type) continue;
        if (seen++ == occurrence) {
            *stream = new AviStream(headers, i);
            return AVIERR_OK;
        }
    }
    return AVIERR_NODATA;
}

EXTERN_C HRESULT STDAPICALLTYPE AVIStreamOpenFromFileA(PAVISTREAM* stream, LPCSTR path, DWORD type,
                                                       LONG occurrence, UINT mode, CLSID* handler) {
    if (!stream) return AVIERR_BADPARAM;
    *stream = nullptr;
    PAVIFILE file = nullptr;
    HRESULT hr = AVIFileOpenA(&file, path, mode, handler);
    if (FAILED(hr)) return hr;
    hr = AVIFileGetStream(file, stream, type, occurrence);
    AVIFileRelease(file);
    return hr;
}

EXTERN_C ULONG STDAPICALLTYPE AVIStreamRelease(PAVISTREAM stream) {
    return stream ? stream->Release() : 0;
}

EXTERN_C HRESULT STDAPICALLTYPE AVIStreamInfoA(PAVISTREAM stream, LPAVISTREAMINFOA info, LONG size) {
    if (!stream) return AVIERR_BADHANDLE;
    const AviStreamHeaders& headers = StreamOf(stream)->Stream();
    const riff::StreamHeader& h = headers.header;
    AVISTREAMINFOA record{};
    record.fccType = h.fccType;
    record.fccHandler = h.fccHandler;
    record.dwFlags = h.flags;
    record.dwCaps = AVIFILECAPS_CANREAD;
    record.wPriority = h.priority;
    record.wLanguage = h.language;
    record.dwScale = h.scale;
    record.dwRate = h.rate;
    record.dwStart = h.start;
    record.dwLength = headers.Length(StreamOf(stream)->File().hasLegacyIndex);
    record.dwInitialFrames = h.initialFrames;
    record.dwSuggestedBufferSize = h.suggestedBufferSize;
    record.dwQuality = h.quality;
    record.dwSampleSize = h.sampleSize;
    record.rcFrame = {h.frame.left, h.frame.top, h.frame.right, h.frame.bottom};
    CopyName(headers.name, record.szName);
    return CopyRecord(record, info, size);
}
