// A stand-in for DvFeed's delivery interface that keeps a copy of everything delivered and
// answers what the test tells it to. Used where a test must see the exact bytes handed over,
// which the real filter passes on to the lossy encoder.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "feed/dvfeed_deliver.h"

class RecordingFeed : public IDvFeedDeliver {
public:
    struct Delivery {
        bool video = false;
        int64_t length = 0;
        LONG frameLimit = 0;
        std::vector<uint8_t> bytes;
        const BYTE* address = nullptr;
    };

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP DeliverVideoFrame(BYTE* frame, ULONG length, LONG frameLimit) override {
        Delivery d;
        d.video = true;
        d.length = length;
        d.frameLimit = frameLimit;
        d.address = frame;
        if (frame) d.bytes.assign(frame, frame + length);
        deliveries.push_back(std::move(d));
        return NextResult(&videoResults, videoCalls++);
    }
    STDMETHODIMP DeliverAudioBlock(BYTE* audio, LONG length, LONG frameLimit) override {
        Delivery d;
        d.length = length;
        d.frameLimit = frameLimit;
        d.address = audio;
        // As the filter reads it: the pointer at `audio`, the pointer it points to, the bytes.
        if (audio && length > 0) {
            BYTE* handle = *reinterpret_cast<BYTE**>(audio);
            BYTE* bytes = *reinterpret_cast<BYTE**>(handle);
            d.bytes.assign(bytes, bytes + length);
        }
        deliveries.push_back(std::move(d));
        return NextResult(&audioResults, audioCalls++);
    }

    std::vector<const Delivery*> Of(bool video) const {
        std::vector<const Delivery*> out;
        for (const Delivery& d : deliveries) {
            if (d.video == video) out.push_back(&d);
        }
        return out;
    }

    // The n-th call of each kind answers results[n], S_OK past the end.
    std::vector<HRESULT> videoResults;
    std::vector<HRESULT> audioResults;
    std::vector<Delivery> deliveries;

private:
    static HRESULT NextResult(const std::vector<HRESULT>* results, size_t call) {
        return call < results->size() ? (*results)[call] : S_OK;
    }
    size_t videoCalls = 0;
    size_t audioCalls = 0;
};
