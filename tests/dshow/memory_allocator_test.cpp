// The memory allocator and its samples, through CLSID_MemoryAllocator.
#include "tests/dshow/com_test_environment.h"
#include "platform/dshow/memory_allocator.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

namespace dshowtest {
namespace {

// How long a wake-up may take before the test calls it lost: far beyond any scheduling delay.
constexpr std::chrono::seconds kWakeUpWait{30};

class AllocatorTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        allocator_ = CreateInstance<IMemAllocator>(CLSID_MemoryAllocator, IID_IMemAllocator);
        ASSERT_TRUE(allocator_);
    }
    void TearDown() override {
        allocator_.Reset();
        ComTest::TearDown();
    }

    HRESULT Configure(long count, long size, long align = 1, long prefix = 0) {
        ALLOCATOR_PROPERTIES request = {count, size, align, prefix};
        return allocator_->SetProperties(&request, &actual_);
    }

    ComPtr<IMediaSample> Take(DWORD flags = 0) {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator_->GetBuffer(sample.Put(), nullptr, nullptr, flags), S_OK);
        return sample;
    }

    // Waits until `count` GetBuffer calls are blocked inside the allocator, so that what
    // follows tests their wake-up and not an allocator that was never waited on.
    bool WaitUntilBlocked(int count) {
        auto* allocator = static_cast<dvdshow::MemoryAllocator*>(allocator_.Get());
        const auto giveUp = std::chrono::steady_clock::now() + kWakeUpWait;
        while (allocator->BlockedGetBuffers() < count) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::yield();
        }
        return true;
    }

    static BYTE* Pointer(IMediaSample* sample) {
        BYTE* data = nullptr;
        EXPECT_EQ(sample->GetPointer(&data), S_OK);
        return data;
    }

    ComPtr<IMemAllocator> allocator_;
    ALLOCATOR_PROPERTIES actual_ = {};
};

// ---- Properties --------------------------------------------------------------------------------

struct RoundingCase {
    long size, align, prefix, expectedSize;
};

class AllocatorRounding : public AllocatorTest, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(AllocatorRounding, GrowsTheBufferSoPrefixAndDataFillWholeAlignmentUnits) {
    const RoundingCase c = GetParam();
    ASSERT_EQ(Configure(3, c.size, c.align, c.prefix), S_OK);
    EXPECT_EQ(actual_.cBuffers, 3);
    EXPECT_EQ(actual_.cbBuffer, c.expectedSize);
    EXPECT_EQ(actual_.cbAlign, c.align);
    EXPECT_EQ(actual_.cbPrefix, c.prefix);
    ALLOCATOR_PROPERTIES read = {};
    ASSERT_EQ(allocator_->GetProperties(&read), S_OK);
    EXPECT_EQ(std::memcmp(&read, &actual_, sizeof(read)), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocatorRounding,
                         ::testing::Values(RoundingCase{1000, 1, 0, 1000},
                                           RoundingCase{1000, 16, 0, 1008},
                                           RoundingCase{1024, 16, 0, 1024},
                                           RoundingCase{4268, 4, 0, 4268},
                                           RoundingCase{1000, 16, 10, 1014},
                                           RoundingCase{1, 512, 0, 512}));

struct RefusalCase {
    const char* what;
    long count, size, align, prefix;
    HRESULT expected;
};

class AllocatorRefusal : public AllocatorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AllocatorRefusal, RefusesImpossibleProperties) {
    const RefusalCase c = GetParam();
    EXPECT_EQ(Configure(c.count, c.size, c.align, c.prefix), c.expected) << c.what;
    ALLOCATOR_PROPERTIES read = {};
    allocator_->GetProperties(&read);
    EXPECT_EQ(read.cBuffers, 0) << "a refused request changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllocatorRefusal,
    ::testing::Values(RefusalCase{"alignment zero", 1, 100, 0, 0, VFW_E_BADALIGN},
                      RefusalCase{"alignment three", 1, 100, 3, 0, VFW_E_BADALIGN},
                      RefusalCase{"alignment twelve", 1, 100, 12, 0, VFW_E_BADALIGN},
                      RefusalCase{"negative alignment", 1, 100, -4, 0, VFW_E_BADALIGN},
                      RefusalCase{"negative count", -1, 100, 1, 0, E_INVALIDARG},
                      RefusalCase{"negative size", 1, -100, 1, 0, E_INVALIDARG},
                      RefusalCase{"negative prefix", 1, 100, 1, -1, E_INVALIDARG},
                      RefusalCase{"size overflowing a long", 1, 0x7FFFFFF0, 64, 64, E_INVALIDARG}));

TEST_F(AllocatorTest, RefusesNewPropertiesWhileCommitted) {
    ASSERT_EQ(Configure(1, 100), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    EXPECT_EQ(Configure(2, 200), VFW_E_ALREADY_COMMITTED);
}

TEST_F(AllocatorTest, RefusesNewPropertiesWhileASampleIsStillOut) {
    ASSERT_EQ(Configure(1, 100), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> sample = Take();
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    EXPECT_EQ(Configure(2, 200), VFW_E_BUFFERS_OUTSTANDING);
    sample.Reset();
    EXPECT_EQ(Configure(2, 200), S_OK);
}

TEST_F(AllocatorTest, RefusesNullArguments) {
    ALLOCATOR_PROPERTIES props = {1, 1, 1, 0};
    EXPECT_EQ(allocator_->SetProperties(nullptr, &props), E_POINTER);
    EXPECT_EQ(allocator_->SetProperties(&props, nullptr), E_POINTER);
    EXPECT_EQ(allocator_->GetProperties(nullptr), E_POINTER);
    EXPECT_EQ(allocator_->GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);
}

TEST_F(AllocatorTest, CannotBeAggregated) {
    ComPtr<IUnknown> object;
    IUnknown* outer = allocator_.Get();
    EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               object.PutVoid()),
              CLASS_E_NOAGGREGATION);
}

// ---- Commit and buffers ------------------------------------------------------------------------

TEST_F(AllocatorTest, CommitNeedsProperties) {
    EXPECT_EQ(allocator_->Commit(), VFW_E_SIZENOTSET);
    ASSERT_EQ(Configure(0, 100), S_OK);
    EXPECT_EQ(allocator_->Commit(), VFW_E_SIZENOTSET);
}

TEST_F(AllocatorTest, GetBufferFailsUntilCommittedAndAfterDecommit) {
    ASSERT_EQ(Configure(1, 100), S_OK);
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator_->GetBuffer(sample.Put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    Take();  // taken and returned at once
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    EXPECT_EQ(allocator_->GetBuffer(sample.Put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_FALSE(sample);
}

TEST_F(AllocatorTest, BuffersAreAlignedAndHoldTheirPrefix) {
    ASSERT_EQ(Configure(4, 1000, 64, 24), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    std::vector<ComPtr<IMediaSample>> samples;
    for (int i = 0; i < 4; ++i) {
        samples.push_back(Take());
        BYTE* data = Pointer(samples.back().Get());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
        EXPECT_EQ(samples.back()->GetSize(), actual_.cbBuffer);
        // The prefix and the whole buffer are ours to write (the sanitizer build checks).
        std::memset(data - 24, 0xAB, size_t(24 + actual_.cbBuffer));
    }
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_NE(Pointer(samples[i].Get()), Pointer(samples[0].Get()));
}

TEST_F(AllocatorTest, NoWaitReportsAnEmptyPoolAndOnlyTheLastReleaseRefillsIt) {
    ASSERT_EQ(Configure(2, 100), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> first = Take();
    ComPtr<IMediaSample> second = Take();
    ComPtr<IMediaSample> third;
    EXPECT_EQ(allocator_->GetBuffer(third.Put(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    IMediaSample* shared = first.Get();
    BYTE* sharedBuffer = Pointer(shared);
    shared->AddRef();  // a second holder, as when two filters keep the sample
    first.Reset();
    EXPECT_EQ(allocator_->GetBuffer(third.Put(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    shared->Release();
    ASSERT_EQ(allocator_->GetBuffer(third.Put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    EXPECT_EQ(Pointer(third.Get()), sharedBuffer);
}

TEST_F(AllocatorTest, ABlockedGetBufferTakesTheNextReleasedSample) {
    ASSERT_EQ(Configure(1, 100), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> held = Take();
    BYTE* buffer = Pointer(held.Get());
    auto taken = std::async(std::launch::async, [&] {
        IMediaSample* sample = nullptr;
        const HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
        BYTE* data = nullptr;
        if (sample) {
            sample->GetPointer(&data);
            sample->Release();
        }
        return std::make_pair(hr, data);
    });
    ASSERT_TRUE(WaitUntilBlocked(1));
    held.Reset();
    const bool woken = taken.wait_for(kWakeUpWait) == std::future_status::ready;
    if (!woken) allocator_->Decommit();   // lets the test end
    ASSERT_TRUE(woken) << "the waiting GetBuffer was never woken";
    const auto result = taken.get();
    EXPECT_EQ(result.first, S_OK);
    EXPECT_EQ(result.second, buffer);
}

TEST_F(AllocatorTest, DecommitWakesABlockedGetBufferWithAnError) {
    ASSERT_EQ(Configure(1, 100), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> held = Take();
    auto blocked = std::async(std::launch::async, [&] {
        IMediaSample* sample = nullptr;
        const HRESULT hr = allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
        if (sample) sample->Release();
        return hr;
    });
    ASSERT_TRUE(WaitUntilBlocked(1));
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    EXPECT_EQ(blocked.wait_for(kWakeUpWait), std::future_status::ready) << "the waiting GetBuffer was never woken";
    held.Reset();   // a lost wake-up still ends the test
    EXPECT_EQ(blocked.get(), VFW_E_NOT_COMMITTED);
}

TEST_F(AllocatorTest, ASampleHeldAcrossDecommitStaysUsableUntilReleased) {
    ASSERT_EQ(Configure(2, 256), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> held = Take();
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    std::memset(Pointer(held.Get()), 0x5A, 256);  // memory still belongs to the sample
    EXPECT_EQ(held->SetActualDataLength(10), S_OK);
    held.Reset();
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> again = Take();
    EXPECT_EQ(again->GetSize(), 256);
}

TEST_F(AllocatorTest, RecommittingWhileASampleIsOutKeepsThePool) {
    ASSERT_EQ(Configure(1, 64), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> held = Take();
    BYTE* buffer = Pointer(held.Get());
    ASSERT_EQ(allocator_->Decommit(), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);  // cancels the pending decommit
    held.Reset();
    ComPtr<IMediaSample> again = Take();
    EXPECT_EQ(Pointer(again.Get()), buffer);
}

TEST_F(AllocatorTest, SamplesKeepTheAllocatorAlive) {
    ASSERT_EQ(Configure(1, 64), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ComPtr<IMediaSample> held = Take();
    allocator_.Reset();  // the sample's reference keeps the pool
    std::memset(Pointer(held.Get()), 1, 64);
    held.Reset();  // the allocator goes with its last sample (the leak check would see otherwise)
}

TEST_F(AllocatorTest, ReleaseBufferRefusesASampleOfAnotherAllocator) {
    ComPtr<IMemAllocator> other = CreateInstance<IMemAllocator>(CLSID_MemoryAllocator, IID_IMemAllocator);
    ALLOCATOR_PROPERTIES request = {1, 64, 1, 0}, actual;
    ASSERT_EQ(other->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(other->Commit(), S_OK);
    ComPtr<IMediaSample> foreign;
    ASSERT_EQ(other->GetBuffer(foreign.Put(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(Configure(1, 64), S_OK);
    EXPECT_EQ(allocator_->ReleaseBuffer(foreign.Get()), E_INVALIDARG);
    EXPECT_EQ(allocator_->ReleaseBuffer(nullptr), E_POINTER);
}

TEST_F(AllocatorTest, ManyThreadsShareAPoolWithoutLosingSamples) {
    ASSERT_EQ(Configure(3, 128), S_OK);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                IMediaSample* sample = nullptr;
                if (allocator_->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK) return;
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                data[0] = BYTE(t);
                sample->SetActualDataLength(1 + i % 100);
                ++taken;
                sample->Release();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(taken.load(), 6 * 300);
    // Every sample came back: the whole pool can be taken without waiting.
    std::vector<ComPtr<IMediaSample>> all;
    for (int i = 0; i < 3; ++i) all.push_back(Take(AM_GBF_NOWAIT));
    for (const ComPtr<IMediaSample>& sample : all) EXPECT_TRUE(sample);
}

}  // namespace
}  // namespace dshowtest
