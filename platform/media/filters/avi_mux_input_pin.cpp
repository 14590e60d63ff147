#include "platform/media/filters/avi_mux_input_pin.h"

#include <algorithm>

#include "platform/media/filters/avi_mux.h"

CAviMuxInputPin::CAviMuxInputPin(CAviMux* mux, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(TEXT("AVI mux input"), mux, lock, phr, name), m_mux(mux) {}

HRESULT CAviMuxInputPin::CheckMediaType(const CMediaType* mt) {
    dvmedia::MuxStreamFormat format;
    if (mt == nullptr || !dvmedia::ReadMuxStreamFormat(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    // A type-2 DV file has one video stream; its frames are what the main header counts.
    if (format.isVideo && m_mux->CarriesVideoOtherThan(this)) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CAviMuxInputPin::SetMediaType(const CMediaType* mt) {
    dvmedia::MuxStreamFormat format;
    if (!dvmedia::ReadMuxStreamFormat(*mt, &format)) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (SUCCEEDED(hr)) m_format = std::move(format);
    return hr;
}

HRESULT CAviMuxInputPin::CompleteConnect(IPin* receivePin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    if (SUCCEEDED(hr)) m_mux->OnInputConnected();
    return hr;
}

STDMETHODIMP CAviMuxInputPin::Receive(IMediaSample* sample) { return m_mux->ReceiveOnInput(this, sample); }

STDMETHODIMP CAviMuxInputPin::EndOfStream() { return m_mux->EndOfInput(this); }

void CAviMuxInputPin::StartRun(unsigned streamNumber) {
    m_streamNumber = streamNumber;
    m_unitsQueued = 0;
    m_partialBlock.clear();
}

void CAviMuxInputPin::MakeChunks(const uint8_t* data, size_t size, std::vector<dvmedia::MuxChunk>* out) {
    if (m_format.isVideo) {
        AppendChunk(data, size, out);
        return;
    }
    std::vector<uint8_t> joined;
    if (!m_partialBlock.empty()) {
        joined.swap(m_partialBlock);
        joined.insert(joined.end(), data, data + size);
        data = joined.data();
        size = joined.size();
    }
    const size_t block = m_format.blockAlign;
    const size_t whole = size / block * block;
    for (size_t done = 0; done < whole;) {
        const size_t n = std::min<size_t>(whole - done, m_format.maxChunkBytes);
        AppendChunk(data + done, n, out);
        done += n;
    }
    m_partialBlock.assign(data + whole, data + size);
}

void CAviMuxInputPin::AppendChunk(const uint8_t* data, size_t size, std::vector<dvmedia::MuxChunk>* out) {
    dvmedia::MuxChunk chunk;
    chunk.stream = m_streamNumber;
    chunk.start = m_format.StartOfUnit(m_unitsQueued);
    chunk.bytes.assign(data, data + size);
    m_unitsQueued += m_format.isVideo ? 1 : size / m_format.blockAlign;
    out->push_back(std::move(chunk));
}
