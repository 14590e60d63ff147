// Enumerators the test filters hand out: their pins, and the media types a pin prefers.
#pragma once

#include "dshow/com_ref.h"
#include "test_media.h"

#include <atomic>
#include <vector>

namespace dshowtest {

class TestPinEnumerator final : public IEnumPins {
public:
    explicit TestPinEnumerator(std::vector<dvshow::ComRef<IPin>> pins, size_t position = 0)
        : pins_(std::move(pins)), position_(position) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IEnumPins) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
        ULONG done = 0;
        while (done < count && position_ < pins_.size())
            pins[done++] = dvshow::ComRef<IPin>(pins_[position_++]).Detach();
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        position_ = std::min(pins_.size(), position_ + count);
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins** clone) override {
        *clone = new TestPinEnumerator(pins_, position_);
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
    std::vector<dvshow::ComRef<IPin>> pins_;
    size_t position_;
};

class TestTypeEnumerator final : public IEnumMediaTypes {
public:
    explicit TestTypeEnumerator(std::vector<GUID> subtypes, size_t position = 0)
        : subtypes_(std::move(subtypes)), position_(position) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IEnumMediaTypes) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
        ULONG done = 0;
        while (done < count && position_ < subtypes_.size()) {
            auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
            *type = VideoType(subtypes_[position_++]);
            types[done++] = type;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        position_ = std::min(subtypes_.size(), position_ + count);
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumMediaTypes** clone) override {
        *clone = new TestTypeEnumerator(subtypes_, position_);
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
    std::vector<GUID> subtypes_;
    size_t position_;
};

}  // namespace dshowtest
