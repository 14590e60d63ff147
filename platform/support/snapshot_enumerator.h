// A COM enumerator (IEnumMoniker, IEnumRegFilters style) over a list taken when it was made.
// Clones share the list; each keeps its own position. Traits supply the interface identifier
// and how one element is handed out (a reference added, or a task-memory copy).
#pragma once

#include "platform/support/single_interface_object.h"

#include <objbase.h>

#include <memory>
#include <new>
#include <vector>

namespace dvsupport {

template <typename Interface, typename Traits>
class SnapshotEnumerator final : public dvsupport::SingleInterfaceObject<Interface> {
public:
    using Item = typename Traits::Item;
    using Element = typename Traits::Element;
    using Items = std::vector<Item>;

    // `library`: the system library of a built-in class's enumerator (object_lifetime.h).
    static HRESULT Create(std::shared_ptr<const Items> items, Interface** out,
                          const dvsupport::SystemLibrary* library = nullptr) {
        if (!out) return E_POINTER;
        *out = new (std::nothrow) SnapshotEnumerator(std::move(items), 0, library);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP Next(ULONG count, Element* elements, ULONG* fetched) override {
        if (!elements) return E_POINTER;
        if (count > 1 && !fetched) return E_INVALIDARG;  // documented: needed beyond one
        ULONG done = 0;
        while (done < count && position_ < items_->size()) {
            const HRESULT hr = Traits::HandOut((*items_)[position_], &elements[done]);
            if (FAILED(hr)) break;
            ++position_;
            ++done;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        const size_t left = items_->size() - position_;
        if (count > left) {
            position_ = items_->size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Interface** clone) override {
        if (!clone) return E_POINTER;
        *clone = new (std::nothrow) SnapshotEnumerator(items_, position_, library_);
        return *clone ? S_OK : E_OUTOFMEMORY;
    }

private:
    SnapshotEnumerator(std::shared_ptr<const Items> items, size_t position, const dvsupport::SystemLibrary* library)
        : dvsupport::SingleInterfaceObject<Interface>(Traits::Iid(), nullptr, library),
          library_(library),
          items_(std::move(items)),
          position_(position) {}
    ~SnapshotEnumerator() override = default;

    const dvsupport::SystemLibrary* const library_;
    std::shared_ptr<const Items> items_;
    size_t position_;
};

}  // namespace dvsupport
