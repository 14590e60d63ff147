#include "platform/media/filters/file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "dv_debug.h"

#include "platform/support/errno_map.h"
#include "platform/support/string_conversion.h"

CFileWriter::CFileWriter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("File writer"), outer, &m_filterLock, CLSID_FileWriter) {
    m_input.reset(new (std::nothrow) CFileWriterInputPin(this, &m_filterLock, phr));
    if (!m_input) *phr = E_OUTOFMEMORY;
}

CFileWriter::~CFileWriter() = default;

STDMETHODIMP CFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CFileWriter::GetPin(int n) { return n == 0 ? m_input.get() : nullptr; }

STDMETHODIMP CFileWriter::SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE*) {
    if (fileName == nullptr) return E_POINTER;
    CAutoLock lock(&m_filterLock);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    std::string path;
    // An unpaired surrogate fails rather than become U+FFFD, since it would name another file.
    if (!dvsupport::Utf16ToUtf8(fileName, dvsupport::BrokenText::kRefuse, &path) || path.empty()) return E_INVALIDARG;
    FileAccess file(this);
    m_fileName.assign(fileName, static_cast<size_t>(lstrlenW(fileName)));
    m_path = std::move(path);
    return S_OK;
}

STDMETHODIMP CFileWriter::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) {
    if (fileName == nullptr) return E_POINTER;
    *fileName = nullptr;
    FileAccess file(this);
    if (m_fileName.empty()) return E_FAIL;
    const size_t bytes = (m_fileName.size() + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, m_fileName.c_str(), bytes);
    *fileName = copy;
    if (mt != nullptr) {
        std::memset(mt, 0, sizeof *mt);
        mt->majortype = MEDIATYPE_Stream;
        mt->subtype = MEDIASUBTYPE_NULL;
        mt->formattype = FORMAT_None;
    }
    return S_OK;
}

STDMETHODIMP CFileWriter::Pause() {
    CAutoLock lock(&m_filterLock);
    if (m_State == State_Stopped) {
        FileAccess file(this);
        m_failure = S_OK;
        m_endOfStream = false;
        m_completeSent = false;
        m_openedByStream = false;
        m_appendAt = 0;
        m_landedEnd = 0;
        m_streamPosition = 0;
        const int r = m_path.empty() ? -ENOENT : m_file.CreateTruncated(m_path);
        // Creating a file, ENOENT can only mean a missing folder.
        if (r < 0) return FailLocked(-r, "cannot create", r == -ENOENT ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) : S_OK);
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CFileWriter::Stop() {
    CAutoLock lock(&m_filterLock);
    const HRESULT hr = CBaseFilter::Stop();
    FileAccess file(this);
    // pwrite leaves nothing buffered in this process; close() still reports a write error
    // that some file systems only detect late.
    const int r = m_file.Close();
    m_openedByStream = false;
    m_endOfStream = false;   // a stopped renderer forgets its end of stream
    if (r < 0) FailLocked(-r, "cannot close");
    return hr;
}

STDMETHODIMP CFileWriter::Run(REFERENCE_TIME start) {
    CAutoLock lock(&m_filterLock);
    const HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr)) return hr;
    bool complete;
    {
        FileAccess file(this);
        complete = TakeCompletionLocked();
    }
    if (complete) NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
}

bool CFileWriter::TakeCompletionLocked() {
    // Once per run, and not after a failure: EC_ERRORABORT has ended the stream then.
    if (!m_endOfStream || m_completeSent || FAILED(m_failure) || m_State != State_Running) return false;
    m_completeSent = true;
    return true;
}

HRESULT CFileWriter::FailLocked(int error, const char* what, HRESULT hr) {
    if (hr == S_OK) hr = dvsupport::HresultFromErrno(error);
    if (SUCCEEDED(m_failure)) {
        m_failure = hr;
        DvDebugPrintf("File writer: %s %s: %s (0x%08X)\n", what, m_path.c_str(), std::strerror(error),
                      static_cast<unsigned>(hr));
        m_unreported = hr;
    }
    return hr;
}

bool CFileWriter::RewritesWhatLandedLocked(uint64_t offset, size_t size) const {
    return offset <= m_landedEnd && size <= m_landedEnd - offset;
}

CFileWriter::FileAccess::FileAccess(CFileWriter* writer) : m_writer(writer), m_lock(writer->m_fileLock) {}

CFileWriter::FileAccess::~FileAccess() {
    const HRESULT unreported = m_writer->m_unreported;
    m_writer->m_unreported = S_OK;
    m_lock.unlock();
    if (FAILED(unreported)) m_writer->NotifyEvent(EC_ERRORABORT, unreported, 0);
}

HRESULT CFileWriter::WriteSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || length < 0 || (data == nullptr && length > 0)) {
        return E_POINTER;
    }
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    if (timed && start < 0) return E_INVALIDARG;

    FileAccess file(this);
    const uint64_t offset = timed ? static_cast<uint64_t>(start) : m_appendAt;
    if (FAILED(m_failure) && !RewritesWhatLandedLocked(offset, static_cast<size_t>(length))) return m_failure;
    const int r = m_file.WriteAt(offset, data, static_cast<size_t>(length));
    if (r < 0) return FailLocked(-r, "cannot write");
    m_appendAt = offset + static_cast<uint64_t>(length);
    m_landedEnd = std::max(m_landedEnd, m_appendAt);
    return S_OK;
}

HRESULT CFileWriter::EndOfInput() {
    bool complete;
    {
        FileAccess file(this);
        m_endOfStream = true;
        complete = TakeCompletionLocked();
    }
    if (complete) NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT CFileWriter::OpenForUpdateLocked() {
    if (m_file.IsOpen()) return S_OK;
    if (m_path.empty()) return E_UNEXPECTED;
    const int r = m_file.OpenForUpdate(m_path);
    if (r < 0) return FailLocked(-r, "cannot reopen");
    m_openedByStream = true;
    return S_OK;
}

HRESULT CFileWriter::StreamWrite(const void* data, ULONG size, ULONG* written) {
    if (written != nullptr) *written = 0;
    if (data == nullptr && size > 0) return E_POINTER;
    FileAccess file(this);
    if (FAILED(m_failure) && !RewritesWhatLandedLocked(m_streamPosition, size)) return m_failure;
    HRESULT hr = OpenForUpdateLocked();
    if (FAILED(hr)) return hr;
    const int r = m_file.WriteAt(m_streamPosition, data, size);
    if (r < 0) return FailLocked(-r, "cannot write");
    m_streamPosition += size;
    m_landedEnd = std::max(m_landedEnd, m_streamPosition);
    if (written != nullptr) *written = size;
    return S_OK;
}

HRESULT CFileWriter::StreamRead(void* data, ULONG size, ULONG* read) {
    if (read != nullptr) *read = 0;
    if (data == nullptr && size > 0) return E_POINTER;
    FileAccess file(this);
    HRESULT hr = OpenForUpdateLocked();
    if (FAILED(hr)) return hr;
    const long long n = m_file.ReadAt(m_streamPosition, data, size);
    if (n < 0) return dvsupport::HresultFromErrno(static_cast<int>(-n));
    m_streamPosition += static_cast<uint64_t>(n);
    if (read != nullptr) *read = static_cast<ULONG>(n);
    return n == static_cast<long long>(size) ? S_OK : S_FALSE;
}

HRESULT CFileWriter::StreamSeek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    FileAccess file(this);
    long long base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<long long>(m_streamPosition); break;
    case STREAM_SEEK_END: {
        const HRESULT hr = OpenForUpdateLocked();
        if (FAILED(hr)) return hr;
        base = m_file.Size();
        if (base < 0) return dvsupport::HresultFromErrno(static_cast<int>(-base));
        break;
    }
    default: return STG_E_INVALIDFUNCTION;
    }
    const long long target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    m_streamPosition = static_cast<uint64_t>(target);
    if (newPosition != nullptr) newPosition->QuadPart = m_streamPosition;
    return S_OK;
}

HRESULT CFileWriter::StreamSetSize(ULARGE_INTEGER size) {
    FileAccess file(this);
    HRESULT hr = OpenForUpdateLocked();
    if (FAILED(hr)) return hr;
    const int r = m_file.Truncate(size.QuadPart);
    return r < 0 ? FailLocked(-r, "cannot resize") : S_OK;
}

HRESULT CFileWriter::StreamCommit() {
    FileAccess file(this);
    if (FAILED(m_failure)) return m_failure;
    if (!m_openedByStream) return S_OK;   // the running filter closes its own file at Stop
    m_openedByStream = false;
    const int r = m_file.Close();
    return r < 0 ? FailLocked(-r, "cannot close") : S_OK;
}
