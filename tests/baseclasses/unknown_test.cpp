// CUnknown and GetInterface: reference counting to destruction, interface lookup, the
// module's live-object count, and delegation to an outer object when aggregated.
#include <streams.h>

#include <gtest/gtest.h>

namespace {

// {3C5E7A92-1B2D-4F4E-8A6B-8C0D2E4F6A8B}
const IID IID_ITestThing = {0x3c5e7a92, 0x1b2d, 0x4f4e, {0x8a, 0x6b, 0x8c, 0x0d, 0x2e, 0x4f, 0x6a, 0x8b}};

struct ITestThing : public IUnknown {
    STDMETHOD_(int, Value)() PURE;
};

class Thing : public CUnknown, public ITestThing {
public:
    Thing(LPUNKNOWN outer, bool* destroyed) : CUnknown(nullptr, outer), m_destroyed(destroyed) {}
    ~Thing() override { *m_destroyed = true; }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_ITestThing) return GetInterface(static_cast<ITestThing*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(int) Value() override { return 7; }

private:
    bool* m_destroyed;
};

class Outer : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    LONG refs = 1;
};

TEST(Unknown, LastReleaseDestroysTheObject) {
    bool destroyed = false;
    LONG before = CBaseObject::ObjectsActive();
    auto* thing = new Thing(nullptr, &destroyed);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before + 1);
    EXPECT_EQ(thing->NonDelegatingAddRef(), 1u);
    ITestThing* itf = nullptr;
    ASSERT_EQ(thing->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf->Value(), 7);
    EXPECT_EQ(itf->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(thing->NonDelegatingRelease(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}

TEST(Unknown, LookupRefusesANullOutPointerAndUnknownInterfaces) {
    bool destroyed = false;
    auto* thing = new Thing(nullptr, &destroyed);
    thing->NonDelegatingAddRef();
    EXPECT_EQ(thing->NonDelegatingQueryInterface(IID_ITestThing, nullptr), E_POINTER);
    void* none = &none;
    EXPECT_EQ(thing->NonDelegatingQueryInterface(IID_IPersist, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    IUnknown* viaInterface = nullptr;
    IUnknown* viaObject = nullptr;
    ITestThing* itf = nullptr;
    thing->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&itf));
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaInterface)), S_OK);
    ASSERT_EQ(thing->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaObject)), S_OK);
    EXPECT_EQ(viaInterface, viaObject) << "one identity";
    viaInterface->Release();
    viaObject->Release();
    itf->Release();
    thing->NonDelegatingRelease();
    EXPECT_TRUE(destroyed);
    Outer other;
    EXPECT_EQ(GetInterface(&other, nullptr), E_POINTER);
    EXPECT_EQ(other.refs, 1);
}

TEST(Unknown, AnAggregatedObjectCountsReferencesOnItsOuter) {
    Outer outer;
    bool destroyed = false;
    auto* thing = new Thing(&outer, &destroyed);
    EXPECT_EQ(thing->GetOwner(), &outer);
    IUnknown* inner = thing->GetInner();
    inner->AddRef();
    ITestThing* itf = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(outer.refs, 2) << "the interface's reference went to the outer object";
    // Through the interface, QueryInterface asks the outer object.
    void* none = nullptr;
    EXPECT_EQ(itf->QueryInterface(IID_ITestThing, &none), E_NOINTERFACE);
    itf->Release();
    EXPECT_EQ(outer.refs, 1);
    EXPECT_FALSE(destroyed);
    inner->Release();
    EXPECT_TRUE(destroyed);
}

}  // namespace
