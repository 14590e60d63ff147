// CUnknown: reference counting and interface lookup for every COM object of the base classes,
// with aggregation. INonDelegatingUnknown is the object's own identity; the IUnknown methods
// of its interfaces (DECLARE_IUNKNOWN) go to the owner, which is the outer object when
// aggregated and the object's own non-delegating unknown otherwise.
#pragma once

#include "baseclasses/base_object.h"

#include <objbase.h>

#include <atomic>

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CUnknown() override = default;

    // Answers IUnknown with the non-delegating unknown; derived classes add their interfaces
    // and fall back on this.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    LPUNKNOWN GetOwner() const { return m_pUnknown; }
    // The object's own identity as an IUnknown, whose methods are the non-delegating ones;
    // what an aggregating outer object holds.
    LPUNKNOWN GetInner() { return &m_inner; }

protected:
    std::atomic<LONG> m_cRef{0};

private:
    // A real IUnknown forwarding to the non-delegating methods, so the identity needs no
    // reinterpretation of one vtable as another.
    struct InnerUnknown : public IUnknown {
        explicit InnerUnknown(CUnknown* self) : m_self(self) {}
        virtual ~InnerUnknown() = default;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            return m_self->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_self->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_self->NonDelegatingRelease(); }
        CUnknown* m_self;
    };

    InnerUnknown m_inner{this};
    const LPUNKNOWN m_pUnknown;
};

// Hands out `pUnk` through `ppv` with a reference added.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// The IUnknown methods of a class's interfaces, all delegating to the owner.
#define DECLARE_IUNKNOWN                                                          \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {              \
        return GetOwner()->QueryInterface(riid, ppv);                             \
    }                                                                             \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }       \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
