#include "baseclasses/source.h"

#include "baseclasses/source_stream.h"
#include "baseclasses/wide_string.h"

#include <new>

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid, phr) {}

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource() {
    // Each stream's destructor takes it out of the array.
    while (m_iPins > 0) delete m_paStreams[m_iPins - 1];
    delete[] m_paStreams;
}

int CSource::GetPinCount() {
    CAutoLock lock(&m_cStateLock);
    return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || n >= m_iPins) return nullptr;
    return m_paStreams[n];
}

STDMETHODIMP CSource::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!Id || !ppPin) return E_POINTER;
    *ppPin = nullptr;
    unsigned number = 0;
    if (!dvbase::WideParseUnsigned(Id, &number) || number == 0) return VFW_E_NOT_FOUND;
    CBasePin* pin = GetPin(static_cast<int>(number - 1));
    if (!pin) return VFW_E_NOT_FOUND;
    return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
}

int CSource::FindPinNumber(IPin* iPin) {
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i) {
        if (static_cast<IPin*>(m_paStreams[i]) == iPin) return i;
    }
    return -1;
}

HRESULT CSource::AddPin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    auto** grown = new (std::nothrow) CSourceStream*[m_iPins + 1];
    if (!grown) return E_OUTOFMEMORY;
    for (int i = 0; i < m_iPins; ++i) grown[i] = m_paStreams[i];
    grown[m_iPins] = pStream;
    delete[] m_paStreams;
    m_paStreams = grown;
    ++m_iPins;
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i) {
        if (m_paStreams[i] != pStream) continue;
        for (int j = i + 1; j < m_iPins; ++j) m_paStreams[j - 1] = m_paStreams[j];
        --m_iPins;
        if (m_iPins == 0) {
            delete[] m_paStreams;
            m_paStreams = nullptr;
        }
        IncrementPinVersion();
        return S_OK;
    }
    return S_FALSE;
}
