// CSourceStream: an output pin with a thread of its own that fills samples and delivers them.
//
// The controlling side (under the filter lock) drives the thread with commands: Active
// starts it and sends CMD_INIT (OnThreadCreate runs on the thread) and CMD_PAUSE, which
// starts the buffer loop; Inactive decommits the allocator (waking a thread blocked for a
// buffer), then sends CMD_STOP and CMD_EXIT and waits for the thread to end.
//
// The loop takes a sample from the allocator, has the derived class fill it (FillBuffer) and
// delivers it. FillBuffer's S_FALSE ends the stream: end-of-stream goes downstream. An error
// from FillBuffer does the same and also reports EC_ERRORABORT; a delivery that does not
// answer S_OK ends the loop (and a failed one reports EC_ERRORABORT). FillBuffer runs on the
// thread and must not take the filter lock: the controlling side holds it while it waits
// for the thread.
#pragma once

#include "baseclasses/am_thread.h"
#include "baseclasses/base_output_pin.h"
#include "baseclasses/source.h"

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
    ~CSourceStream() override;

    // The pin's 1-based number.
    STDMETHODIMP QueryId(LPWSTR* Id) override;

    HRESULT Active() override;
    HRESULT Inactive() override;
    using CBaseOutputPin::Run;

protected:
    enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }

    Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
    BOOL CheckRequest(Command* pCom);

    // Fills the sample: S_OK to deliver it, S_FALSE to end the stream.
    virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

    DWORD ThreadProc() override;
    // S_FALSE when a stop request ended the loop, S_OK when the stream ended or downstream
    // stopped taking samples.
    virtual HRESULT DoBufferProcessingLoop();

    // Media types: a single type unless the derived class overrides the indexed form.
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    virtual HRESULT GetMediaType(CMediaType* pMediaType);

    CSource* m_pFilter;
};
