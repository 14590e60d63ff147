#include "platform/media/filters/file_writer_input_pin.h"

#include "platform/media/filters/file_writer.h"

CFileWriterInputPin::CFileWriterInputPin(CFileWriter* writer, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("File writer input"), writer, lock, phr, u"in"), m_writer(writer) {}

STDMETHODIMP CFileWriterInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IStream || riid == IID_ISequentialStream) {
        return GetInterface(static_cast<IStream*>(this), ppv);
    }
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFileWriterInputPin::CheckMediaType(const CMediaType* mt) {
    return mt != nullptr && mt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CFileWriterInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return m_writer->WriteSample(sample);
}

STDMETHODIMP CFileWriterInputPin::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return m_writer->EndOfInput();
}

STDMETHODIMP CFileWriterInputPin::Read(void* data, ULONG size, ULONG* read) {
    return m_writer->StreamRead(data, size, read);
}

STDMETHODIMP CFileWriterInputPin::Write(const void* data, ULONG size, ULONG* written) {
    return m_writer->StreamWrite(data, size, written);
}

STDMETHODIMP CFileWriterInputPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    return m_writer->StreamSeek(move, origin, newPosition);
}

STDMETHODIMP CFileWriterInputPin::SetSize(ULARGE_INTEGER size) { return m_writer->StreamSetSize(size); }

STDMETHODIMP CFileWriterInputPin::Commit(DWORD) { return m_writer->StreamCommit(); }
