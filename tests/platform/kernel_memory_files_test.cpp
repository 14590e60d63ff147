// Heap and global memory, and files through CreateFileA and friends.
#include "tests/platform/platform_test_support.h"

#include <cstring>

namespace {

// The heap handle is checked as well as the block: a null heap yields a null block, while freeing
// a null block counts as success.
TEST(HeapTest, ZeroFlagClearsAndFreeAcceptsNull) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 4096));
    ASSERT_NE(block, nullptr);
    // ASSERT stops at the first byte that is not zero instead of reporting up to 4096 failures.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_TRUE(HeapFree(heap, 0, block));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_EQ(HeapAlloc(nullptr, 0, 16), nullptr);
}

// GPTR asks for fixed, zeroed memory. The handle of a fixed block is its pointer, so locking
// returns the same value and byte 99, the last of 100, can be read through it directly.
TEST(GlobalMemoryTest, FixedBlockIsItsOwnAddress) {
    HGLOBAL block = GlobalAlloc(GPTR, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLock(block), block);
    EXPECT_EQ(GlobalSize(block), 100u);
    EXPECT_EQ(static_cast<unsigned char*>(block)[99], 0);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// GHND asks for moveable, zeroed memory, whose handle is not the data address. Two locks bring the
// count to 2; the first unlock leaves 1 and answers TRUE, the second leaves 0 and answers FALSE.
TEST(GlobalMemoryTest, MoveableBlockIsReachedThroughLockAndCountsLocks) {
    HGLOBAL block = GlobalAlloc(GHND, 64);
    ASSERT_NE(block, nullptr);
    void* data = GlobalLock(block);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, block);
    std::memset(data, 0x5A, 64);
    EXPECT_EQ(GlobalLock(block), data);
    EXPECT_TRUE(GlobalUnlock(block));   // still locked once
    EXPECT_FALSE(GlobalUnlock(block));  // now unlocked
    // FALSE from GlobalUnlock can also mean failure, and only NO_ERROR tells that the block is
    // simply unlocked.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(GlobalSize(block), 64u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// GlobalFree answers null on success and hands the handle back on failure, so the comparisons with
// `bad` check for refusal.
TEST(GlobalMemoryTest, UnknownOrFreedHandlesAreRefused) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_EQ(GlobalFree(block), nullptr);
    int notABlock = 0;
    // One handle was valid once and the other is the address of a local variable, so being a
    // readable address must not be enough to pass.
    for (HGLOBAL bad : {block, static_cast<HGLOBAL>(&notABlock)}) {
        EXPECT_EQ(GlobalFree(bad), bad);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GlobalSize(bad), 0u);
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

// Unlike a fixture that tracks its handles, this one leaves closing to each test. Every open
// shares reading only.
class FileTest : public ::testing::Test {
protected:
    HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
        return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    dvtest::TempDir m_dir;
};

TEST_F(FileTest, WriteSeekReadRoundTrip) {
    std::string path = m_dir.File("data.bin");
    HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char text[] = "0123456789";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, text, 10, &written, nullptr));
    EXPECT_EQ(written, 10u);
    // Reading 3 bytes from position 4 gives "456" and leaves the position at 7. The next seek
    // counts from the end instead: 10 - 2 = 8.
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
    char back[8] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, back, 3, &read, nullptr));
    EXPECT_EQ(std::string(back, read), "456");
    EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_END), 8u);
    // Moving by 0 from the current position is how the position is asked for without changing it.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 8u);
    ASSERT_TRUE(ReadFile(file, back, 8, &read, nullptr));  // reading past the end is no error
    EXPECT_EQ(std::string(back, read), "89");
    // At the end of the file a read succeeds with a count of 0, so callers must look at the count
    // and not only at the result.
    ASSERT_TRUE(ReadFile(file, back, 8, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(dvtest::ReadBytes(path), "0123456789");
    EXPECT_FALSE(ReadFile(file, back, 1, &read, nullptr));  // closed
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The 64-bit position is split in two: high 1 and low 16 mean 4,294,967,296 + 16. One byte written
// there makes the end 4,294,967,313, which comes back as high 1 and low 17.
TEST_F(FileTest, PositionsPastFourGigabytesUseTheHighHalf) {
    HANDLE file = Open(m_dir.File("sparse.bin"), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(file, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "x", 1, &written, nullptr));
    // Cleared so that the 1 expected below must come from the call. Going in, the high half is
    // part of the distance, here 0.
    high = 0;
    EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_END), 17u);
    EXPECT_EQ(high, 1);
    // Without a high half, a position beyond 32 bits cannot be answered.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A target before the start of the file has its own error, apart from the one for an answer
    // that does not fit.
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    CloseHandle(file);
}

// For a file that exists, success alone does not tell what happened: OPEN_ALWAYS and CREATE_ALWAYS
// both succeed and set ERROR_ALREADY_EXISTS, but only the second empties the file.
TEST_F(FileTest, DispositionsFollowWindows) {
    std::string path = m_dir.File("exists.txt");
    dvtest::WriteBytes(path, "old");
    struct Case {
        DWORD disposition;
        bool succeeds;
        DWORD lastError;
        const char* contentAfter;
    } cases[] = {
        {CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
    };
    for (const Case& c : cases) {
        // Restores the contents, so that no row depends on what the one before did to the file.
        dvtest::WriteBytes(path, "old");
        HANDLE file = Open(path, GENERIC_READ | GENERIC_WRITE, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.succeeds) << c.disposition;
        // Read before CloseHandle, since later calls could change the last error.
        EXPECT_EQ(GetLastError(), c.lastError) << c.disposition;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        EXPECT_EQ(dvtest::ReadBytes(path), c.contentAfter) << c.disposition;
    }
}

// A missing file in an existing folder, a missing folder and a path that is itself a folder give
// three different errors. CREATE_ALWAYS creates the file but never the folder above it.
TEST_F(FileTest, MissingFilesAndFoldersAreToldApart) {
    EXPECT_EQ(Open(m_dir.File("none.txt"), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open(m_dir.File("nofolder/none.txt"), GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(m_dir.Path(), GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The second delete of the same path shows the first took effect at once, as no handle was open. A
// null path is refused instead of being read.
TEST_F(FileTest, DeleteFileRemovesAFileAndRefusesTheRest) {
    std::string path = m_dir.File("doomed.txt");
    dvtest::WriteBytes(path, "x");
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(dvtest::Exists(path));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(m_dir.Path().c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileA(nullptr));
}

// Being a live handle is not enough; the object behind it must suit the call. Both handles still
// close normally afterwards, so a refused call does not damage them.
TEST_F(FileTest, KernelCallsRefuseHandlesOfTheWrongKind) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD n;
    char byte;
    EXPECT_FALSE(ReadFile(event, &byte, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE file = Open(m_dir.File("f"), GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_FALSE(SetEvent(file));
    EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(CloseHandle(event));
}

}  // namespace
