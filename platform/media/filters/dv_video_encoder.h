// CDvVideoEncoder (CLSID_DVVideoEnc): RGB video in, NTSC DV out.
//
// Threads: Receive runs on the upstream streaming thread and only submits the picture to
// the encode pipeline (which copies it), so the upstream filter refills its buffer while
// earlier frames are still encoding. Encoded frames go downstream on the pipeline's sink
// thread, one at a time, in submission order, stamped with the times of their input sample.
//
// Locks: m_filterLock is the filter's state lock (connection, state changes);
// m_receiveLock is held by Receive and EndOfStream, so Stop can wait for them to leave
// after it has released everything they might be blocked on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/media/dvenc/dv_encode_pipeline.h"
#include "platform/media/filters/dv_encoder_input_pin.h"
#include "platform/media/filters/dv_encoder_output_pin.h"
#include "platform/media/filters/video_media_types.h"
#include "streams.h"

class CDvVideoEncoder : public CBaseFilter {
public:
    CDvVideoEncoder(LPUNKNOWN outer, HRESULT* phr);
    ~CDvVideoEncoder() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // Called by the pins.
    void SetInputFormat(const dvmedia::RgbVideoFormat& format);
    // Input samples worth holding: one per worker reading its picture and one queued for
    // the next free worker. The pipeline gives each back once read, so more would only let
    // the source run further ahead of the workers, each picture a megabyte held.
    long PicturesHeld() const { return m_plan.workers + 1; }
    HRESULT ReceiveFrame(IMediaSample* sample);
    HRESULT EndOfInput();
    HRESULT BeginFlushing();
    HRESULT EndFlushing();
    HRESULT NewSegmentDownstream(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

private:
    struct SampleTimes {
        REFERENCE_TIME start = 0, stop = 0;
        bool valid = false;
        bool discontinuity = false;
    };

    HRESULT EnsurePipeline();
    HRESULT PictureOf(IMediaSample* sample, dvmedia::RgbPicture* picture);
    HRESULT ResultOfSubmit(int result);
    int DeliverEncodedFrame(uint64_t tag, const uint8_t* dv, size_t size);
    int DownstreamResult(HRESULT hr);
    SampleTimes TakeTimes(uint64_t tag);
    void ReportEncoderFailure(HRESULT hr);

    CCritSec m_filterLock;
    CCritSec m_receiveLock;
    std::unique_ptr<CDvEncoderInputPin> m_input;
    std::unique_ptr<CDvEncoderOutputPin> m_output;
    const dvmedia::DvThreadPlan m_plan = dvmedia::DvThreadPlan::ForThisMachine();
    std::unique_ptr<dvmedia::DvEncodePipeline> m_pipeline;
    dvmedia::RgbVideoFormat m_format;   // of the input connection; read under m_receiveLock

    std::mutex m_timesLock;             // shared by Receive and the pipeline's sink thread
    std::map<uint64_t, SampleTimes> m_times;
    uint64_t m_nextTag = 0;
    bool m_reportedFailure = false;     // one EC_ERRORABORT per run
    HRESULT m_downstreamResult = S_OK;  // the first refusal from downstream this run
};
