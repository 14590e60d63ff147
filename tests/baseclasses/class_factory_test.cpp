// CClassFactory over a template of the test's own (the module-wide g_Templates belongs to
// a server module): creation, aggregation rules, failed construction and server locks.
#include <server.h>

#include <gtest/gtest.h>

namespace {

bool g_destroyed = false;
HRESULT g_constructResult = S_OK;

class Product : public CUnknown, public IPersist {
public:
    Product(LPUNKNOWN outer, HRESULT* phr) : CUnknown(nullptr, outer) {
        g_destroyed = false;
        *phr = g_constructResult;
    }
    ~Product() override { g_destroyed = true; }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = GUID_NULL;
        return S_OK;
    }
};

CUnknown* CALLBACK CreateProduct(LPUNKNOWN outer, HRESULT* phr) { return new Product(outer, phr); }
CUnknown* CALLBACK CreateNothing(LPUNKNOWN, HRESULT*) { return nullptr; }

// {4D6F8A13-2C3E-4B5D-9E7F-1A3B5C7D9E0F}
const CLSID kProductClsid = {0x4d6f8a13, 0x2c3e, 0x4b5d, {0x9e, 0x7f, 0x1a, 0x3b, 0x5c, 0x7d, 0x9e, 0x0f}};
const CFactoryTemplate kProductTemplate = {OLESTR("Product"), &kProductClsid, CreateProduct, nullptr, nullptr};
const CFactoryTemplate kNothingTemplate = {OLESTR("Nothing"), &kProductClsid, CreateNothing, nullptr, nullptr};

class ClassFactory : public ::testing::Test {
protected:
    void SetUp() override { g_constructResult = S_OK; }
    IClassFactory* Make(const CFactoryTemplate* entry) {
        auto* factory = new CClassFactory(entry);
        factory->AddRef();
        return factory;
    }
};

TEST_F(ClassFactory, CreatesTheObjectWithTheRequestedInterface) {
    IClassFactory* factory = Make(&kProductTemplate);
    IPersist* made = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&made)), S_OK);
    EXPECT_FALSE(g_destroyed);
    EXPECT_EQ(made->Release(), 0u);
    EXPECT_TRUE(g_destroyed);
    factory->Release();
}

TEST_F(ClassFactory, AFailedQueryLeavesNoObjectBehind) {
    IClassFactory* factory = Make(&kProductTemplate);
    LONG before = CBaseObject::ObjectsActive();
    void* made = &made;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMediaFilter, &made), E_NOINTERFACE);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(g_destroyed);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);
    factory->Release();
}

TEST_F(ClassFactory, AFailedConstructionDestroysTheObjectAndReportsWhy) {
    g_constructResult = E_ACCESSDENIED;
    IClassFactory* factory = Make(&kProductTemplate);
    void* made = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &made), E_ACCESSDENIED);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(g_destroyed);
    factory->Release();

    IClassFactory* empty = Make(&kNothingTemplate);
    EXPECT_EQ(empty->CreateInstance(nullptr, IID_IUnknown, &made), E_OUTOFMEMORY);
    empty->Release();
}

TEST_F(ClassFactory, AggregationNeedsIUnknown) {
    IClassFactory* factory = Make(&kProductTemplate);
    IUnknown* outer = factory;
    void* made = nullptr;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IPersist, &made), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(outer, IID_IUnknown, &made), S_OK);
    static_cast<IUnknown*>(made)->Release();
    EXPECT_TRUE(g_destroyed);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    factory->Release();
}

TEST_F(ClassFactory, LockServerCountsLocks) {
    IClassFactory* factory = Make(&kProductTemplate);
    EXPECT_FALSE(CClassFactory::IsLocked());
    factory->LockServer(TRUE);
    factory->LockServer(TRUE);
    factory->LockServer(FALSE);
    EXPECT_TRUE(CClassFactory::IsLocked());
    factory->LockServer(FALSE);
    EXPECT_FALSE(CClassFactory::IsLocked());
    factory->Release();
}

}  // namespace
