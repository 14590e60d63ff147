// The shared IUnknown of the platform's objects: the table-driven one of objects with several
// interfaces (and its parts), and the one of objects with a single interface.
#include <objbase.h>

#include <gtest/gtest.h>

#include "platform/support/multi_interface_object.h"
#include "platform/support/single_interface_object.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// {6A1C0F52-3B7D-4E19-8C2A-5D0E9F1B2A01} and the following ones.
const IID IID_ITestShape = {0x6a1c0f52, 0x3b7d, 0x4e19, {0x8c, 0x2a, 0x5d, 0x0e, 0x9f, 0x1b, 0x2a, 0x01}};
// The ids in this group differ only in their last byte, so a lookup that compared less than the
// whole IID would mix the interfaces up and fail the pointer checks below.
const IID IID_ITestCircle = {0x6a1c0f52, 0x3b7d, 0x4e19, {0x8c, 0x2a, 0x5d, 0x0e, 0x9f, 0x1b, 0x2a, 0x02}};
const IID IID_ITestColour = {0x6a1c0f52, 0x3b7d, 0x4e19, {0x8c, 0x2a, 0x5d, 0x0e, 0x9f, 0x1b, 0x2a, 0x03}};
const IID IID_ITestSecret = {0x6a1c0f52, 0x3b7d, 0x4e19, {0x8c, 0x2a, 0x5d, 0x0e, 0x9f, 0x1b, 0x2a, 0x04}};
const IID IID_ITestPart = {0x6a1c0f52, 0x3b7d, 0x4e19, {0x8c, 0x2a, 0x5d, 0x0e, 0x9f, 0x1b, 0x2a, 0x05}};
// No row of the disc's table names this id, so a query for it has to be refused.
const IID IID_ITestNobody = {0x6a1c0f52, 0x3b7d, 0x4e19, {0x8c, 0x2a, 0x5d, 0x0e, 0x9f, 0x1b, 0x2a, 0x06}};

struct ITestShape : public IUnknown {
    STDMETHOD(Sides)(LONG* sides) PURE;
};
// Because this extends ITestShape, its method table starts with ITestShape's methods, and one
// ITestCircle pointer can answer queries for both ids.
struct ITestCircle : public ITestShape {  // extends ITestShape
    STDMETHOD(Radius)(LONG* radius) PURE;
};
struct ITestColour : public IUnknown {
    STDMETHOD(Shade)(LONG* shade) PURE;
};
struct ITestSecret : public IUnknown {
    STDMETHOD(Reveal)(LONG* secret) PURE;
};
struct ITestPart : public IUnknown {
    STDMETHOD(Piece)(LONG* piece) PURE;
};

// Declared early only as a name; the part itself knows its owner just as an IUnknown.
class Disc;

// A part of the disc that implements one of its interfaces on a member.
class DiscPart final : public dvsupport::ObjectPart<ITestPart> {
public:
    explicit DiscPart(IUnknown* owner) : ObjectPart(owner) {}
    // The test methods answer 0, 1, 2, 3 and 4 in turn, one value per method, so a call that lands
    // in the wrong interface's table shows in the value.
    STDMETHODIMP Piece(LONG* piece) override {
        *piece = 4;
        return S_OK;
    }
};

// Answers ITestCircle (and ITestShape, which it extends) as its identity, ITestColour, ITestPart
// on its part, and ITestSecret only while it is told to.
class Disc final : public dvsupport::MultiInterfaceObject<Disc, ITestCircle, ITestColour, ITestSecret> {
public:
    // The base is constructed before the members, so Identity() can already be called when part_
    // is given its owner. The counter stays the caller's and must outlive the disc.
    explicit Disc(std::atomic<int>* ends)
        : MultiInterfaceObject(kInterfaces), part_(Identity()), ends_(ends) {}

    STDMETHODIMP Sides(LONG* sides) override {
        *sides = 0;
        return S_OK;
    }
    STDMETHODIMP Radius(LONG* radius) override {
        *radius = 1;
        return S_OK;
    }
    STDMETHODIMP Shade(LONG* shade) override {
        *shade = 2;
        return S_OK;
    }
    STDMETHODIMP Reveal(LONG* secret) override {
        *secret = 3;
        return S_OK;
    }

    // Atomic because the thread test switches it while other threads are querying for ITestSecret.
    std::atomic<bool> secretShown{false};
    bool callsBackAsItEnds = false;
    // Lends the pointer without adding a reference; it is valid only while the disc lives.
    DiscPart* Part() { return &part_; }

private:
    // Private, so outside code can end a disc only through the last Release, not with delete or as
    // a local variable.
    ~Disc() override {
        // As a graph's filters call back into the graph while it is torn down.
        if (callsBackAsItEnds) {
            // The count has already reached zero here, so this pair takes it up and back down
            // again. The part is still usable because members are destroyed after the destructor's
            // body has run.
            part_.AddRef();
            part_.Release();
        }
        // Counted rather than flagged, so that a second run of the destructor would be seen as 2.
        ++*ends_;
    }
    // A row's function may answer null, which the query then turns into E_NOINTERFACE. The cast
    // picks the ITestSecret base, whose address differs from that of the disc's other interfaces.
    static IUnknown* Secret(Disc* disc) {
        return disc->secretShown ? static_cast<ITestSecret*>(disc) : nullptr;
    }

    static const dvsupport::InterfaceRow<Disc> kInterfaces[5];
    DiscPart part_;
    std::atomic<int>* const ends_;
};

// ITestShape is answered through ITestCircle because the disc has it only as that interface's
// base, so both rows give the same pointer. IUnknown needs no row: the base class answers it with
// the identity.
const dvsupport::InterfaceRow<Disc> Disc::kInterfaces[5] = {
    {&IID_ITestCircle, &dvsupport::AsInterface<Disc, ITestCircle>},
    {&IID_ITestShape, &dvsupport::AsInterface<Disc, ITestCircle>},
    {&IID_ITestColour, &dvsupport::AsInterface<Disc, ITestColour>},
    {&IID_ITestSecret, &Disc::Secret},
    {&IID_ITestPart, &dvsupport::AsPartInterface<Disc, ITestPart, &Disc::part_>},
};

class MultiInterfaceObjectTest : public ::testing::Test {
protected:
    void SetUp() override { disc_ = new Disc(&ends_); }
    void TearDown() override {
        // A test that has given up the last reference itself leaves ends_ at 1, and disc_ then
        // points at a destroyed object that must not be touched.
        if (ends_ == 0) disc_->Release();
        EXPECT_EQ(ends_, 1) << "the object ends exactly once";
    }

    // The object's count, read without changing it.
    ULONG Count() {
        // The answer is that of Release, after the extra reference is gone again. It is exact only
        // while no other thread changes the count, and the disc must still be alive.
        disc_->AddRef();
        return disc_->Release();
    }

    std::atomic<int> ends_{0};
    Disc* disc_ = nullptr;
};

TEST_F(MultiInterfaceObjectTest, EveryRowAnswersWithItsInterfaceAndOneReference) {
    disc_->secretShown = true;
    const struct Case {
        const char* name;
        const IID* iid;
        // Kept as void* so that the comparison is of exact addresses. The disc has a separate base
        // for each interface, and a pointer to the wrong one would still compare unequal.
        void* expected;
    } cases[] = {
        {"the identity", &IID_ITestCircle, static_cast<ITestCircle*>(disc_)},
        {"the interface the identity extends", &IID_ITestShape, static_cast<ITestCircle*>(disc_)},
        {"a second interface", &IID_ITestColour, static_cast<ITestColour*>(disc_)},
        {"an interface offered for now", &IID_ITestSecret, static_cast<ITestSecret*>(disc_)},
        {"a part's interface", &IID_ITestPart, static_cast<ITestPart*>(disc_->Part())},
        {"IUnknown", &IID_IUnknown, static_cast<ITestCircle*>(disc_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* answer = nullptr;
        ASSERT_EQ(disc_->QueryInterface(*c.iid, &answer), S_OK);
        EXPECT_EQ(answer, c.expected);
        // One reference is the fixture's and one came with the answer.
        EXPECT_EQ(Count(), 2u);
        // The cast from void* works for every case because each of these interfaces derives from
        // IUnknown alone, directly or through ITestShape, so its table starts with IUnknown's
        // methods.
        static_cast<IUnknown*>(answer)->Release();
        EXPECT_EQ(Count(), 1u);
    }
    LONG value = -1;
    ITestColour* colour = nullptr;
    ASSERT_EQ(disc_->QueryInterface(IID_ITestColour, reinterpret_cast<void**>(&colour)), S_OK);
    EXPECT_EQ(colour->Shade(&value), S_OK);
    EXPECT_EQ(value, 2) << "the pointer reaches the interface's own methods";
    colour->Release();
}

// COM's identity rule: clients compare IUnknown pointers to tell whether two interfaces belong to
// one object, so the answer may not depend on which interface was asked.
TEST_F(MultiInterfaceObjectTest, IUnknownFromAnyInterfaceIsTheSamePointer) {
    disc_->secretShown = true;
    const IID* iids[] = {&IID_ITestCircle, &IID_ITestShape, &IID_ITestColour, &IID_ITestSecret,
                         &IID_ITestPart};
    IUnknown* identity = nullptr;
    ASSERT_EQ(disc_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    for (const IID* iid : iids) {
        IUnknown* through = nullptr;
        ASSERT_EQ(disc_->QueryInterface(*iid, reinterpret_cast<void**>(&through)), S_OK);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(through->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        EXPECT_EQ(unknown, identity);
        // Every interface reaches every other, the part's too.
        ITestColour* colour = nullptr;
        EXPECT_EQ(through->QueryInterface(IID_ITestColour, reinterpret_cast<void**>(&colour)), S_OK);
        EXPECT_EQ(colour, static_cast<ITestColour*>(disc_));
        colour->Release();
        unknown->Release();
        through->Release();
    }
    identity->Release();
    EXPECT_EQ(Count(), 1u);
}

TEST_F(MultiInterfaceObjectTest, ARefusalAnswersNoInterfaceWithANullPointerAndAddsNoReference) {
    const struct Case {
        const char* name;
        const IID* iid;
    } cases[] = {
        {"an interface nobody offers", &IID_ITestNobody},
        {"an interface not offered now", &IID_ITestSecret},
    };
    // Borrowed from the disc, so there is no reference to release at the end.
    IUnknown* viaPart = disc_->Part();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The disc is cast to ITestCircle first because it has several IUnknown bases and a direct
        // cast would be ambiguous.
        for (IUnknown* from : {static_cast<IUnknown*>(static_cast<ITestCircle*>(disc_)), viaPart}) {
            // Starts as a non-null value, so the null check below proves that the refusal wrote to
            // it.
            void* answer = reinterpret_cast<void*>(1);
            EXPECT_EQ(from->QueryInterface(*c.iid, &answer), E_NOINTERFACE);
            EXPECT_EQ(answer, nullptr);
            EXPECT_EQ(Count(), 1u);
        }
    }
    // ITestColour is offered, so the error here can come only from the missing place for the
    // answer.
    EXPECT_EQ(disc_->QueryInterface(IID_ITestColour, nullptr), E_POINTER);
    EXPECT_EQ(viaPart->QueryInterface(IID_ITestColour, nullptr), E_POINTER);
    EXPECT_EQ(Count(), 1u);
}

// The count runs 1 for the creator, 2 after the query, 3 after the part's AddRef, then 2, 1 and 0
// as the disc and its part release in turn.
TEST_F(MultiInterfaceObjectTest, OneCountForTheObjectAndItsPartsAndTheLastReleaseEndsIt) {
    EXPECT_EQ(Count(), 1u) << "the creator's reference";
    ITestPart* part = nullptr;
    ASSERT_EQ(disc_->QueryInterface(IID_ITestPart, reinterpret_cast<void**>(&part)), S_OK);
    EXPECT_EQ(part->AddRef(), 3u) << "the part counts on the object";
    EXPECT_EQ(disc_->Release(), 2u);
    EXPECT_EQ(part->Release(), 1u);
    EXPECT_EQ(ends_, 0);
    EXPECT_EQ(part->Release(), 0u) << "the last reference may go through a part";
    EXPECT_EQ(ends_, 1);
}

TEST_F(MultiInterfaceObjectTest, CallsBackWhileItEndsDoNotEndItTwice) {
    disc_->callsBackAsItEnds = true;
    // The destructor's own AddRef and Release run inside this call; were their return to zero
    // taken for another last release, ends_ would be 2.
    EXPECT_EQ(disc_->Release(), 0u);
    EXPECT_EQ(ends_, 1);
}

// The fixture's reference is held throughout, so none of the threads' releases can be the last
// one.
TEST_F(MultiInterfaceObjectTest, ReferencesFromManyThreadsAreCountedExactly) {
    disc_->secretShown = true;
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    std::atomic<int> refusals{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Threads 0, 2 and 4 switch the offer on at even rounds and off at odd ones while
                // the others query, so ITestSecret may be granted or refused at any moment. The
                // part and ITestColour are offered all the time.
                if (t % 2 == 0) disc_->secretShown = (i % 2 == 0);
                void* answer = nullptr;
                const IID& iid = (i % 3 == 0)   ? IID_ITestPart
                                 : (i % 3 == 1) ? IID_ITestColour
                                                : IID_ITestSecret;
                if (SUCCEEDED(disc_->QueryInterface(iid, &answer))) {
                    static_cast<IUnknown*>(answer)->Release();
                } else {
                    ++refusals;
                    EXPECT_EQ(answer, nullptr);
                }
            }
        });
    }
    // All threads must have finished before Count() is read; a lost or doubled update would then
    // leave a value other than 1.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(ends_, 0);
}

// ---- One interface ---------------------------------------------------------------------------

class Circle final : public dvsupport::SingleInterfaceObject<ITestCircle> {
public:
    // The second id names the interface that ITestCircle extends, which is answered with the same
    // pointer.
    explicit Circle(bool* ended) : SingleInterfaceObject(IID_ITestCircle, &IID_ITestShape), ended_(ended) {}
    STDMETHODIMP Sides(LONG* sides) override {
        *sides = 0;
        return S_OK;
    }
    STDMETHODIMP Radius(LONG* radius) override {
        *radius = 1;
        return S_OK;
    }

private:
    ~Circle() override { *ended_ = true; }
    bool* const ended_;
};

TEST(SingleInterfaceObjectTest, AnswersItsInterfaceTheOneItExtendsAndIUnknownAlone) {
    bool ended = false;
    auto* circle = new Circle(&ended);
    for (const IID* iid : {&IID_IUnknown, &IID_ITestCircle, &IID_ITestShape}) {
        void* answer = nullptr;
        ASSERT_EQ(circle->QueryInterface(*iid, &answer), S_OK);
        EXPECT_EQ(answer, static_cast<ITestCircle*>(circle));
        // An answer of 1 shows that the query added exactly one reference to the creator's.
        EXPECT_EQ(static_cast<IUnknown*>(answer)->Release(), 1u);
    }
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(circle->QueryInterface(IID_ITestColour, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(circle->QueryInterface(IID_ITestCircle, nullptr), E_POINTER);
    EXPECT_EQ(circle->AddRef(), 2u);
    EXPECT_EQ(circle->Release(), 1u);
    EXPECT_FALSE(ended);
    // The circle is gone after this call, but the flag is a local of the test and can still be
    // read.
    EXPECT_EQ(circle->Release(), 0u);
    EXPECT_TRUE(ended);
}

}  // namespace
