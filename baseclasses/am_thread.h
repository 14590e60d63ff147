// CAMThread: one worker thread driven by requests. The controlling thread sends a request with
// CallWorker and blocks until the worker answers it with Reply; the worker picks requests up
// with GetRequest (blocking) or CheckRequest (polling, between units of work).
//
// Threads: Create, CallWorker and Close belong to the controlling side (CallWorker is
// serialised by m_AccessLock); GetRequest, CheckRequest and Reply to the worker.
#pragma once

#include "baseclasses/am_event.h"
#include "baseclasses/crit_sec.h"

class CAMThread {
public:
    explicit CAMThread(HRESULT* phr = nullptr);
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // FALSE when a thread already exists or cannot be started.
    BOOL Create();
    // Sends dwParam and returns the worker's Reply; E_FAIL (as a DWORD) without a thread.
    DWORD CallWorker(DWORD dwParam);
    // Waits for the thread to end and forgets it.
    void Close();
    BOOL ThreadExists() const { return m_hThread != nullptr; }

    DWORD GetRequest();
    // TRUE when a request is pending; it stays pending until Reply.
    BOOL CheckRequest(DWORD* pParam);
    void Reply(DWORD dw);
    HANDLE GetRequestHandle() const { return m_EventSend; }
    DWORD GetRequestParam() const { return m_dwParam; }

    static HRESULT CoInitializeHelper();

    CCritSec m_AccessLock;  // serialises the controlling side
    CCritSec m_WorkerLock;  // for the worker's own use

protected:
    virtual DWORD ThreadProc() = 0;

private:
    static DWORD WINAPI InitialThreadProc(LPVOID pv);

    CAMEvent m_EventSend;      // manual reset: a request stays visible until it is answered
    CAMEvent m_EventComplete;  // auto reset: one answer per request
    DWORD m_dwParam = 0;
    DWORD m_dwReturnVal = 0;
    HANDLE m_hThread = nullptr;
};
