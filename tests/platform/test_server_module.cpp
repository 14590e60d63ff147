// A small in-process COM server, loaded by the tests only through the registry (or
// LoadLibraryA): one class, its factory, the unload protocol, a DllMain that reports to the
// debug channel, and a resource table.
#include "tests/platform/test_widget.h"

#include <dv_module.h>
#include <dv_resources.h>

#include "platform/support/single_interface_object.h"

#include <atomic>

namespace {

std::atomic<long> g_objects{0};
// Learnt by a static constructor, while the module's dlopen is still running.
const HMODULE g_handleAtLoad = DvCurrentModule();
std::atomic<long> g_locks{0};

class TestWidget final : public dvsupport::SingleInterfaceObject<ITestWidget> {
public:
    TestWidget() : SingleInterfaceObject(IID_ITestWidget) { ++g_objects; }

    STDMETHODIMP GetAnswer(LONG* answer) override {
        if (!answer) return E_POINTER;
        *answer = 42;
        return S_OK;
    }

private:
    ~TestWidget() override { --g_objects; }
};

class WidgetFactory final : public dvsupport::SingleInterfaceObject<IClassFactory> {
public:
    WidgetFactory() : SingleInterfaceObject(IID_IClassFactory) { ++g_objects; }

    // The widget cannot be aggregated.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        TestWidget* widget = new TestWidget;
        HRESULT hr = widget->QueryInterface(riid, ppv);
        widget->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            ++g_locks;
        } else {
            --g_locks;
        }
        return S_OK;
    }

private:
    ~WidgetFactory() override { --g_objects; }
};

const DvResourceEntry kResources[] = {
    {"PIPL", 0, nullptr, TEST_RESOURCE_PIPL_ID, 1033, TEST_RESOURCE_PIPL_DATA, sizeof(TEST_RESOURCE_PIPL_DATA) - 1},
    {"IMPT", 0, "MAIN", 0, 1033, TEST_RESOURCE_ENGLISH, sizeof(TEST_RESOURCE_ENGLISH) - 1},
    {"IMPT", 0, "MAIN", 0, 1031, TEST_RESOURCE_GERMAN, sizeof(TEST_RESOURCE_GERMAN) - 1},
    {nullptr, 16, nullptr, 1, 0, TEST_RESOURCE_VERSION, sizeof(TEST_RESOURCE_VERSION) - 1},
};

}  // namespace

#define TEST_EXPORT EXTERN_C __attribute__((visibility("default")))

TEST_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != CLSID_TestWidget) return CLASS_E_CLASSNOTAVAILABLE;
    WidgetFactory* factory = new WidgetFactory;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

TEST_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow(void) {
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

TEST_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) OutputDebugStringA(TEST_SERVER_ATTACH_LINE);
    if (reason == DLL_PROCESS_DETACH) OutputDebugStringA(TEST_SERVER_DETACH_LINE);
    return TRUE;
}

TEST_EXPORT const DvResourceEntry* DvModuleResources(uint32_t* count) {
    *count = sizeof(kResources) / sizeof(kResources[0]);
    return kResources;
}

// The module's handle as it learns it itself, now and while it was being loaded.
TEST_EXPORT HMODULE TestServerOwnHandle(void) { return DvCurrentModule(); }
TEST_EXPORT HMODULE TestServerHandleAtLoad(void) { return g_handleAtLoad; }
