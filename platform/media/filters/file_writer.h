// CFileWriter (CLSID_FileWriter): writes a byte stream to a file at the offsets its samples
// carry. A renderer: it ends the graph's stream with EC_COMPLETE, and like every renderer
// only while running. An end of stream that arrives while paused is held until the filter
// runs, and forgotten if it stops first.
//
// The file is created (or emptied) when the filter pauses and closed when it stops. A write
// that fails is reported with EC_ERRORABORT and its HRESULT, and on the debug channel with
// the system's own words for the cause; it fails the Receive and every later one that needs
// new space, so a short file never passes for a finished one. Rewrites of bytes that landed
// still go in: that is how a multiplexer makes the headers describe what did.
//
// Threads: Receive comes from the upstream streaming thread, the IStream calls from a
// multiplexer stopping on the controlling thread, state changes from the controlling
// thread; m_fileLock serialises everything that touches the file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/filters/file_writer_input_pin.h"
#include "platform/media/filters/positioned_file.h"
#include "streams.h"

class CFileWriter : public CBaseFilter, public IFileSinkFilter, public IAMFilterMiscFlags {
public:
    CFileWriter(LPUNKNOWN outer, HRESULT* phr);
    ~CFileWriter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) override;

    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // Called by the input pin.
    HRESULT WriteSample(IMediaSample* sample);
    HRESULT EndOfInput();
    HRESULT StreamWrite(const void* data, ULONG size, ULONG* written);
    HRESULT StreamRead(void* data, ULONG size, ULONG* read);
    HRESULT StreamSeek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition);
    HRESULT StreamSetSize(ULARGE_INTEGER size);
    HRESULT StreamCommit();

private:
    // Holds m_fileLock; a failure recorded meanwhile is posted once the lock is released, so
    // the graph's event handling never runs under it.
    class FileAccess {
    public:
        explicit FileAccess(CFileWriter* writer);
        ~FileAccess();

    private:
        CFileWriter* m_writer;
        std::unique_lock<std::mutex> m_lock;
    };

    HRESULT OpenForUpdateLocked();
    // True when EC_COMPLETE is due now: end of stream seen, running, not yet sent, no failure.
    bool TakeCompletionLocked();
    // Records the first failure of the run: `error` is the errno the system gave.
    // `hr` overrides the HRESULT that `error` maps to.
    HRESULT FailLocked(int error, const char* what, HRESULT hr = S_OK);
    // A write the file takes after a failure: one that lies within what landed.
    bool RewritesWhatLandedLocked(uint64_t offset, size_t size) const;

    CCritSec m_filterLock;
    std::unique_ptr<CFileWriterInputPin> m_input;

    std::mutex m_fileLock;
    std::u16string m_fileName;      // as given, for GetCurFile
    std::string m_path;             // UTF-8, for the file system
    dvmedia::PositionedFile m_file;
    bool m_openedByStream = false;  // reopened for a stream write after the filter stopped
    uint64_t m_appendAt = 0;        // where a sample without a time goes: after the last write
    uint64_t m_landedEnd = 0;       // end of the furthest write that succeeded this run
    uint64_t m_streamPosition = 0;  // the IStream seek pointer
    HRESULT m_failure = S_OK;       // first write failure of the run
    HRESULT m_unreported = S_OK;    // failure waiting for FileAccess to post it
    bool m_endOfStream = false;     // this run's input has ended
    bool m_completeSent = false;
};
