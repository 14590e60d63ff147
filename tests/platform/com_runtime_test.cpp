// The COM runtime against the test in-process server, found only through the registry, and
// against a built-in class.
#include "tests/platform/platform_test_support.h"
#include "tests/platform/test_widget.h"

#include <dshow.h>
#include <dv_com_builtin.h>
#include <dv_debug.h>

#include "platform/support/single_interface_object.h"
#include "platform/dshow/memory_allocator.h"

#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace {

void AddTestBuiltin();

bool IsLoaded(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class ComRuntimeTest : public dvtest::IsolatedRegistryTest {
protected:
    void SetUp() override {
        dvtest::IsolatedRegistryTest::SetUp();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        AddTestBuiltin();
        DvDebugChannelBegin();
    }
    void TearDown() override {
        CoFreeUnusedLibraries();
        DvDebugChannelEnd();
        CoUninitialize();
        dvtest::IsolatedRegistryTest::TearDown();
    }
    void RegisterServer(const std::string& path, const char* kind = "InprocServer32") {
        SetDefaultString("CLSID\\{3F2A9C14-7B5E-4D21-9A6C-0E8B1D2F4A31}\\" + std::string(kind), path);
    }
    HRESULT CreateWidget(ITestWidget** widget, DWORD context = CLSCTX_INPROC_SERVER) {
        return CoCreateInstance(CLSID_TestWidget, nullptr, context, IID_ITestWidget, reinterpret_cast<void**>(widget));
    }
};

TEST_F(ComRuntimeTest, CreatesTheRegisteredServersObject) {
    RegisterServer(DV_TEST_SERVER_MODULE);
    ITestWidget* widget = nullptr;
    ASSERT_EQ(CreateWidget(&widget), S_OK) << DvDebugChannelText();
    LONG answer = 0;
    EXPECT_EQ(widget->GetAnswer(&answer), S_OK);
    EXPECT_EQ(answer, 42);
    widget->Release();
}

TEST_F(ComRuntimeTest, TheServerIsLoadedOncePerProcess) {
    RegisterServer(DV_TEST_SERVER_MODULE);
    ITestWidget* first = nullptr;
    ITestWidget* second = nullptr;
    ASSERT_EQ(CreateWidget(&first), S_OK);
    ASSERT_EQ(CreateWidget(&second), S_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(dvtest::CountOf(DvDebugChannelText(), TEST_SERVER_ATTACH_LINE), 1u);
    first->Release();
    second->Release();
}

TEST_F(ComRuntimeTest, AnUnknownInterfaceIsNoInterfaceWithANullPointer) {
    RegisterServer(DV_TEST_SERVER_MODULE);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComRuntimeTest, FreeUnusedLibrariesUnloadsOnlyWhenTheServerAgrees) {
    RegisterServer(DV_TEST_SERVER_MODULE);
    ITestWidget* widget = nullptr;
    ASSERT_EQ(CreateWidget(&widget), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(DV_TEST_SERVER_MODULE)) << "an object is still alive";

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(TRUE);
    factory->Release();
    widget->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(DV_TEST_SERVER_MODULE)) << "the server is locked";

    ASSERT_EQ(CoGetClassObject(CLSID_TestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(DV_TEST_SERVER_MODULE));
    EXPECT_EQ(dvtest::CountOf(DvDebugChannelText(), TEST_SERVER_DETACH_LINE), 1u);

    // And it comes back on demand.
    ASSERT_EQ(CreateWidget(&widget), S_OK);
    widget->Release();
}

TEST_F(ComRuntimeTest, AnUnregisteredClassIsClassNotRegistered) {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    // A key without the server entry is no registration either.
    SetDefaultString("CLSID\\{3F2A9C14-7B5E-4D21-9A6C-0E8B1D2F4A31}", "Test Widget");
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComRuntimeTest, BrokenRegistrationsFailClearlyWithoutACrash) {
    std::string notALibrary = m_dir.File("notalibrary.ax");
    dvtest::WriteBytes(notALibrary, "MZ this was never a library\n");
    struct Case {
        const char* label;
        std::string path;
        HRESULT expected;
        const char* logged;
    } cases[] = {
        {"missing file", m_dir.File("missing.ax"), CO_E_DLLNOTFOUND, "missing.ax"},
        {"not a library", notALibrary, CO_E_ERRORINDLL, "notalibrary.ax"},
        {"no DllGetClassObject", DV_TEST_PLAIN_MODULE, CO_E_ERRORINDLL, "exports no DllGetClassObject"},
        {"empty path", "", CO_E_DLLNOTFOUND, ""},
    };
    for (const Case& c : cases) {
        DvDebugChannelBegin();
        RegisterServer(c.path);
        ITestWidget* widget = reinterpret_cast<ITestWidget*>(1);
        EXPECT_EQ(CreateWidget(&widget), c.expected) << c.label;
        EXPECT_EQ(widget, nullptr) << c.label;
        EXPECT_NE(std::string(DvDebugChannelText()).find(c.logged), std::string::npos) << c.label;
    }
    EXPECT_FALSE(IsLoaded(DV_TEST_PLAIN_MODULE)) << "a module that is no server is not kept";
}

TEST_F(ComRuntimeTest, OnlyInProcessContextsFindTheServer) {
    RegisterServer(DV_TEST_SERVER_MODULE);
    ITestWidget* widget = nullptr;
    EXPECT_EQ(CreateWidget(&widget, CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CreateWidget(&widget, CLSCTX_REMOTE_SERVER), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CreateWidget(&widget, CLSCTX_INPROC_HANDLER), REGDB_E_CLASSNOTREG) << "no handler is registered";
    ASSERT_EQ(CreateWidget(&widget, CLSCTX_ALL), S_OK);
    widget->Release();
}

TEST_F(ComRuntimeTest, AnInProcessHandlerIsFoundForTheHandlerContext) {
    RegisterServer(DV_TEST_SERVER_MODULE, "InprocHandler32");
    ITestWidget* widget = nullptr;
    EXPECT_EQ(CreateWidget(&widget, CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(CreateWidget(&widget, CLSCTX_INPROC_HANDLER), S_OK);
    widget->Release();
}

TEST_F(ComRuntimeTest, AggregationRequestsReachTheFactory) {
    RegisterServer(DV_TEST_SERVER_MODULE);
    IUnknown* outer = reinterpret_cast<IUnknown*>(0x1000);  // never called: the factory refuses first
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
}

// ---- Built-in classes ----------------------------------------------------------------------

// {0D6E1F3A-5C2B-4E8D-9F17-A2B3C4D5E6F7}
const CLSID CLSID_TestBuiltin = {0x0d6e1f3a, 0x5c2b, 0x4e8d, {0x9f, 0x17, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7}};
IUnknown* g_seenOuter = nullptr;
int g_builtinCreations = 0;

class CountingUnknown final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;
};
CountingUnknown g_builtinObject;

HRESULT CreateTestBuiltin(IUnknown* outer, REFIID riid, void** ppv) {
    g_seenOuter = outer;
    ++g_builtinCreations;
    return g_builtinObject.QueryInterface(riid, ppv);
}

// Added at run time, as a test adds its staged classes; the platform's own are in its table.
void AddTestBuiltin() { DvRegisterBuiltinClass(CLSID_TestBuiltin, "Test built-in", &CreateTestBuiltin); }

TEST_F(ComRuntimeTest, BuiltInClassesNeedNoRegistryAndSeeTheOuterObject) {
    IUnknown* object = nullptr;
    int before = g_builtinCreations;
    ASSERT_EQ(CoCreateInstance(CLSID_TestBuiltin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    EXPECT_EQ(object, &g_builtinObject);
    EXPECT_EQ(g_seenOuter, nullptr);
    object->Release();
    CountingUnknown outer;
    ASSERT_EQ(CoCreateInstance(CLSID_TestBuiltin, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    EXPECT_EQ(g_seenOuter, &outer);
    object->Release();
    EXPECT_EQ(g_builtinCreations, before + 2);
    EXPECT_EQ(CoCreateInstance(CLSID_TestBuiltin, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ComRuntimeTest, ABuiltInClassObjectIsAClassFactory) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestBuiltin, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    IUnknown* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    object->Release();
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->QueryInterface(IID_IStream, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(factory->Release(), 0u);
}

// ---- Apartments -------------------------------------------------------------------------------

TEST(ApartmentTest, InitialisationIsCountedPerThread) {
    AddTestBuiltin();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);  // not counted
    HRESULT onOther = E_FAIL;
    std::thread other([&] {
        onOther = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // a thread of its own kind
        CoUninitialize();
    });
    other.join();
    EXPECT_EQ(onOther, S_OK);
    CoUninitialize();
    void* object = nullptr;
    EXPECT_NE(CoCreateInstance(CLSID_TestBuiltin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED)
        << "one initialisation is left";
    if (object) static_cast<IUnknown*>(object)->Release();
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_TestBuiltin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "counting starts again";
    CoUninitialize();
}

TEST(ApartmentTest, AThreadWithoutComCannotCreateObjects) {
    AddTestBuiltin();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);  // this thread has COM; the other one does not
    HRESULT created = S_OK, gotClass = S_OK;
    void* object = reinterpret_cast<void*>(1);
    std::thread other([&] {
        created = CoCreateInstance(CLSID_TestBuiltin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
        void* factory = nullptr;
        gotClass = CoGetClassObject(CLSID_TestBuiltin, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory);
    });
    other.join();
    EXPECT_EQ(created, CO_E_NOTINITIALIZED);
    EXPECT_EQ(gotClass, CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    CoUninitialize();
}

// ---- Servers an apartment lets go ---------------------------------------------------------------

constexpr char kUnloadedCall[] =
    "Release called on an object of an in-process server that CoUninitialize has unloaded";

IUnknown* CreateMapper() {
    IUnknown* mapper = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&mapper)),
              S_OK);
    return mapper;
}

// A thread that keeps an apartment open until told to close it, having created a mapper in it
// (so that its apartment has the mapper's library loaded) or not.
class ApartmentThread {
public:
    explicit ApartmentThread(bool createsAMapper)
        : thread_([this, createsAMapper] {
              CoInitialize(nullptr);
              IUnknown* mapper = createsAMapper ? CreateMapper() : nullptr;
              std::unique_lock<std::mutex> guard(lock_);
              open_ = true;
              changed_.notify_all();
              changed_.wait(guard, [this] { return closing_; });
              if (mapper) mapper->Release();
              CoUninitialize();
          }) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return open_; });
    }
    ~ApartmentThread() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    bool closing_ = false;
    std::thread thread_;
};

// The test's own object on the platform's base: its code is the test's, which COM never loaded.
class OwnWidget final : public dvsupport::SingleInterfaceObject<ITestWidget> {
public:
    OwnWidget() : SingleInterfaceObject(IID_ITestWidget) {}
    STDMETHODIMP GetAnswer(LONG* answer) override {
        *answer = 7;
        return S_OK;
    }
};

// On Windows an apartment's last CoUninitialize frees the servers COM loaded for it; a call on
// one of their objects afterwards runs code that is gone. Here it stops the process at once.
TEST_F(ComRuntimeTest, ACallOnAnObjectOfAServerItsApartmentLetGoStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegisterServer(DV_TEST_SERVER_MODULE);
    EXPECT_DEATH(
        {
            IUnknown* mapper = CreateMapper();
            CoUninitialize();
            mapper->Release();
        },
        kUnloadedCall)
        << "a built-in class's object";
    EXPECT_DEATH(
        {
            ITestWidget* widget = nullptr;
            CreateWidget(&widget);
            CoUninitialize();
            widget->Release();
        },
        kUnloadedCall)
        << "a registered server's object";
    EXPECT_DEATH(
        {
            IUnknown* mapper = CreateMapper();
            CoUninitialize();
            CoInitialize(nullptr);
            IUnknown* again = CreateMapper();
            again->Release();  // of the server loaded again: alive
            mapper->Release();
        },
        kUnloadedCall)
        << "an object of the server's earlier time in memory";
    EXPECT_DEATH(
        {
            ApartmentThread other(false);
            IUnknown* mapper = CreateMapper();
            CoUninitialize();
            mapper->Release();
        },
        kUnloadedCall)
        << "another apartment open, but without the server";
    EXPECT_DEATH(
        {
            IUnknown* mapper = CreateMapper();
            std::thread([mapper] { mapper->AddRef(); }).join();
            CoUninitialize();
            std::thread([mapper] {
                CoInitialize(nullptr);
                mapper->Release();
            }).join();
        },
        kUnloadedCall)
        << "released on another thread that opened an apartment of its own later";
}

TEST_F(ComRuntimeTest, AnObjectLivesWhileAnyOpenApartmentHasItsServerLoaded) {
    IUnknown* mapper = nullptr;
    {
        ApartmentThread other(true);
        mapper = CreateMapper();
        CoUninitialize();  // the test's own apartment
        EXPECT_EQ(mapper->AddRef(), 2u);
        EXPECT_EQ(mapper->Release(), 1u);
        void* same = nullptr;
        EXPECT_EQ(mapper->QueryInterface(IID_IFilterMapper2, &same), S_OK);
        static_cast<IUnknown*>(same)->Release();
        mapper->Release();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    // Objects the server's code made while no apartment had it loaded, and the test's own
    // objects on the same base, belong to no server COM let go.
    CoUninitialize();
    IUnknown* unloaded = nullptr;
    ASSERT_EQ(dvdshow::MemoryAllocator::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unloaded)),
              S_OK);
    auto* own = new OwnWidget;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IUnknown* mapperNow = CreateMapper();
    own->AddRef();
    mapperNow->Release();
    CoUninitialize();
    EXPECT_EQ(own->Release(), 1u);
    EXPECT_EQ(own->Release(), 0u);
    EXPECT_EQ(unloaded->Release(), 0u);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

}  // namespace
