// The system device enumerator over staged video capture devices, their monikers and property
// bags, and the capture graph builder.
#include <windows.h>
#include <dshow.h>
#include <dv_devices.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/com_ptr.h"
#include "tests/dvcam/device_staging.h"
#include "tests/support/com_registry.h"
#include "tests/support/temp_dir.h"

namespace {

using dvtest::Camcorder;
using dvtest::OtherCamera;
using dvtest::StagedDevice;

class DeviceEnumeratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(com_.Ready());
        baseline_ = DvDeviceObjectsAlive();
    }
    void TearDown() override { EXPECT_EQ(DvDeviceObjectsAlive(), baseline_) << "a device object was kept"; }

    HRESULT Enumerate(ComPtr<IEnumMoniker>* monikers) {
        ComPtr<ICreateDevEnum> devices;
        EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICreateDevEnum, devices.PutVoid()),
                  S_OK);
        return devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers->Put(), 0);
    }

    std::vector<ComPtr<IMoniker>> Monikers() {
        std::vector<ComPtr<IMoniker>> all;
        ComPtr<IEnumMoniker> monikers;
        if (Enumerate(&monikers) != S_OK) return all;
        ComPtr<IMoniker> m;
        while (monikers->Next(1, m.Put(), nullptr) == S_OK) all.push_back(m);
        return all;
    }

    // The friendly name through the moniker's bag, or a note of what failed.
    static std::string NameOf(IMoniker* moniker) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) {
            return "<no storage>";
        }
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        if (bag->Read(u"FriendlyName", &v, nullptr) != S_OK) return "<no name>";
        const std::string name = dvtest::AnsiOf(v.bstrVal);
        VariantClear(&v);
        return name;
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& m : Monikers()) names.push_back(NameOf(m.Get()));
        return names;
    }

    dvtest::TempDir dir_;
    dvtest::ScopedComRegistry com_{dir_.Path()};
    LONG baseline_ = 0;
};

TEST_F(DeviceEnumeratorTest, WithNothingStagedTheSimulatedCamcorderIsListed) {
    EXPECT_EQ(Names(), std::vector<std::string>{"Microsoft DV Camera and VCR"});
}

TEST_F(DeviceEnumeratorTest, AnEmptyCategoryAnswersSFalseWithNoEnumerator) {
    dvtest::StageDevices({});
    ComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(Enumerate(&monikers), S_FALSE);
    EXPECT_FALSE(monikers);
}

TEST_F(DeviceEnumeratorTest, StagedDevicesAreListedInOrderWithWhatTheirBagsHold) {
    StagedDevice gone = Camcorder("2-gone");
    gone.present = 0;
    StagedDevice nameless = Camcorder("3-nameless");
    nameless.friendlyName.reset();
    dvtest::StageDevices({OtherCamera("1-usb", "USB Video Device"), gone, nameless,
                          Camcorder("4-deck", "Microsoft DV Camera and VCR #2")});
    EXPECT_EQ(Names(), (std::vector<std::string>{"USB Video Device", "<no storage>", "<no name>",
                                                 "Microsoft DV Camera and VCR #2"}));
}

TEST_F(DeviceEnumeratorTest, AnUnpluggedDeviceCannotBeBoundToItsFilterEither) {
    StagedDevice gone = Camcorder("gone");
    gone.present = 0;
    dvtest::StageDevices({gone});
    auto monikers = Monikers();
    ASSERT_EQ(monikers.size(), 1u);
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(monikers[0]->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()),
              HRESULT_FROM_WIN32(1167));
    EXPECT_FALSE(filter);
}

TEST_F(DeviceEnumeratorTest, BindingTheCamcorderGivesItsControlInterfacesUnlessStagedWithout) {
    StagedDevice bare = Camcorder("2-bare", "Microsoft DV Camera (camera only)");
    bare.deckControl = 0;
    dvtest::StageDevices({Camcorder("1-deck"), bare});
    auto monikers = Monikers();
    ASSERT_EQ(monikers.size(), 2u);
    struct Case {
        size_t index;
        bool deckControl;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        ComPtr<IBaseFilter> filter;
        monikers[c.index]->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
        ASSERT_TRUE(filter);
        EXPECT_TRUE(filter.Query<IAMTimecodeReader>(IID_IAMTimecodeReader));
        EXPECT_EQ(bool(filter.Query<IAMExtDevice>(IID_IAMExtDevice)), c.deckControl);
        EXPECT_EQ(bool(filter.Query<IAMExtTransport>(IID_IAMExtTransport)), c.deckControl);
    }
}

TEST_F(DeviceEnumeratorTest, TheCaptureGraphBuilderHoldsOneGraphAndFindsTheFiltersInterfaces) {
    ComPtr<ICaptureGraphBuilder> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr,
                               CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_ICaptureGraphBuilder,
                               builder.PutVoid()),
              S_OK);
    ComPtr<IGraphBuilder> graph, second, got;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.PutVoid()),
              S_OK);
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, second.PutVoid());
    EXPECT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    EXPECT_EQ(builder->SetFiltergraph(second.Get()), E_UNEXPECTED);
    ASSERT_EQ(builder->GetFiltergraph(got.Put()), S_OK);
    EXPECT_TRUE(SameObject(got.Get(), graph.Get()));

    auto monikers = Monikers();
    ASSERT_EQ(monikers.size(), 1u);
    ComPtr<IBaseFilter> camera;
    monikers[0]->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.PutVoid());
    ComPtr<IAMTimecodeReader> reader;
    EXPECT_EQ(builder->FindInterface(nullptr, camera.Get(), IID_IAMTimecodeReader, reader.PutVoid()), S_OK);
    EXPECT_TRUE(reader);
}

TEST_F(DeviceEnumeratorTest, ComRefusesAThreadThatNeverOpenedIt) {
    HRESULT seen = S_OK;
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID out) -> DWORD {
        ICreateDevEnum* devices = nullptr;
        *static_cast<HRESULT*>(out) = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                                       IID_ICreateDevEnum, reinterpret_cast<void**>(&devices));
        return 0;
    }, &seen, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(seen, CO_E_NOTINITIALIZED);
}

}  // namespace
