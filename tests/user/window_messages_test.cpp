// The platform's windows: the tree and its enumeration, the active window, posting into the
// owning thread's queue, retrieval and dispatch to window procedures.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

std::vector<std::pair<HWND, UINT>> g_dispatched;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    g_dispatched.push_back({window, message});
    return lParam + 1;
}

constexpr char kClass[] = "DvTestWindow";

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
    }
    void SetUp() override { g_dispatched.clear(); }
    void TearDown() override {
        for (HWND w : made_) DestroyWindow(w);  // children may already be gone with a parent
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND Make(HWND parent = nullptr) {
        HWND w = CreateWindowExA(0, kClass, "", parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                                 parent, nullptr, nullptr, nullptr);
        EXPECT_NE(w, nullptr);
        made_.push_back(w);
        return w;
    }
    std::vector<HWND> made_;
};

BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

BOOL CALLBACK StopAtFirst(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return FALSE;
}

TEST_F(WindowTest, EnumChildWindowsVisitsEveryDescendantAndNothingElse) {
    HWND frame = Make();
    HWND a = Make(frame), b = Make(frame);
    HWND a1 = Make(a), a1x = Make(a1);
    HWND other = Make();
    Make(other);

    std::vector<HWND> seen;
    EXPECT_TRUE(EnumChildWindows(frame, &Collect, LPARAM(&seen)));
    EXPECT_EQ(std::set<HWND>(seen.begin(), seen.end()), (std::set<HWND>{a, b, a1, a1x}));
    EXPECT_EQ(seen.size(), 4u);

    seen.clear();
    EnumChildWindows(a1x, &Collect, LPARAM(&seen));
    EXPECT_TRUE(seen.empty());

    seen.clear();
    EnumChildWindows(frame, &StopAtFirst, LPARAM(&seen));
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(WindowTest, EnumChildWindowsOfNoWindowWalksTheTopLevelWindows) {
    HWND top = Make();
    HWND child = Make(top);
    std::vector<HWND> seen;
    EnumChildWindows(nullptr, &Collect, LPARAM(&seen));
    EXPECT_NE(std::find(seen.begin(), seen.end(), top), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), child), seen.end());
}

TEST_F(WindowTest, PostingToAWindowThatIsGoneFails) {
    HWND w = Make();
    ASSERT_TRUE(DestroyWindow(w));
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(w, WM_USER + 1, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x7777), WM_USER + 1, 0, 0)) << "never was a window";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(w));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing was queued anywhere";
}

// Windows keeps at most 10000 posted messages in a queue; a host that never takes its
// messages sees posts fail until it does.
TEST_F(WindowTest, AFullQueueRefusesPostsUntilAMessageIsTaken) {
    HWND w = Make();
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageA(w, WM_USER + 5, WPARAM(i), 0)) << i;
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(w, WM_USER + 6, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(1816)) << "ERROR_NOT_ENOUGH_QUOTA";
    EXPECT_FALSE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 6, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(0)) << "the oldest first";
    EXPECT_TRUE(PostMessageA(w, WM_USER + 6, 0, 0));
}

TEST_F(WindowTest, PostingToAThreadWithoutAQueueFails) {
    DWORD queueless = 0;
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID out) -> DWORD {
        *static_cast<DWORD*>(out) = GetCurrentThreadId();
        return 0;
    }, &queueless, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(queueless, WM_USER + 1, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(1444)) << "ERROR_INVALID_THREAD_ID";
}

TEST_F(WindowTest, DestroyingAParentTakesItsChildrenAndTheirQueuedMessages) {
    HWND frame = Make();
    HWND child = Make(frame);
    ASSERT_TRUE(PostMessageA(child, WM_USER + 3, 0, 0));
    ASSERT_TRUE(DestroyWindow(frame));
    EXPECT_FALSE(IsWindow(child));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PostedMessagesWaitUntilRetrievedAndGoToTheWindowProcedure) {
    HWND frame = Make();
    HWND child = Make(frame);
    ASSERT_TRUE(PostMessageA(child, WM_USER + 100, 0, 41));
    ASSERT_TRUE(PostMessageA(frame, WM_USER + 200, 0, 0));
    EXPECT_TRUE(g_dispatched.empty()) << "posting never calls the procedure";

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, child, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 200, WM_USER + 200, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, frame);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, child);
    EXPECT_EQ(msg.message, UINT(WM_USER + 100));
    EXPECT_EQ(DispatchMessageA(&msg), 42);
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0], std::make_pair(child, UINT(WM_USER + 100)));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    PostQuitMessage(3);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, WPARAM(3));
}

TEST_F(WindowTest, TheActiveWindowIsPerThreadAndTopLevel) {
    HWND frame = Make();
    HWND child = Make(frame);
    SetActiveWindow(nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    SetActiveWindow(child);
    EXPECT_EQ(GetActiveWindow(), frame);

    HWND seenByOtherThread = reinterpret_cast<HWND>(1);
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID out) -> DWORD {
        *static_cast<HWND*>(out) = GetActiveWindow();
        return 0;
    }, &seenByOtherThread, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(seenByOtherThread, nullptr);

    DestroyWindow(frame);
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

struct OtherThreadWindow {
    HANDLE created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;
    UINT received = 0;
};

TEST_F(WindowTest, AMessageLandsInTheQueueOfTheWindowsThreadAndItsWindowsEndWithIt) {
    OtherThreadWindow shared;
    HANDLE thread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        auto* s = static_cast<OtherThreadWindow*>(p);
        s->window = CreateWindowExA(0, kClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        SetEvent(s->created);
        MSG msg;
        if (GetMessageA(&msg, nullptr, 0, 0) > 0) s->received = msg.message;
        WaitForSingleObject(s->finish, INFINITE);
        return 0;
    }, &shared, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(shared.created, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(PostMessageA(shared.window, WM_USER + 7, 0, 0));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "not this thread's queue";
    EXPECT_FALSE(DestroyWindow(shared.window)) << "only the owning thread destroys a window";
    SetEvent(shared.finish);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(shared.received, UINT(WM_USER + 7));
    EXPECT_FALSE(IsWindow(shared.window));
    CloseHandle(shared.created);
    CloseHandle(shared.finish);
}

TEST_F(WindowTest, ChildWindowsNeedAParentAndClassesMustExist) {
    EXPECT_EQ(CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
}

}  // namespace
