// Whole transfers on descriptors (common/posix_io.h), which the platform's files, registry,
// AVI reader and writer and dvhost's raw input all go through: short counts from pipes, signals
// landing on a blocked call, offsets past 4 GiB, a full device.
#include "common/posix_io.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_signals{0};

void CountSignal(int) { g_signals.fetch_add(1); }

// SIGUSR1 interrupts blocked calls (no SA_RESTART) while the scope lasts.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action = {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &previous_);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }

private:
    struct sigaction previous_ = {};
};

// Signals `thread` every millisecond until `done`, so that some land while it is blocked.
void SignalUntil(pthread_t thread, const std::atomic<bool>& done) {
    while (!done.load()) {
        pthread_kill(thread, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<char> Pattern(size_t size) {
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

TEST(PosixIoTest, ReadFullGathersShortReadsAndSurvivesSignals) {
    InterruptingSignal interrupting;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::vector<char> sent = Pattern(3000);
    std::vector<char> got(sent.size() + 100);
    std::atomic<bool> done{false};
    ssize_t result = 0;
    g_signals = 0;
    std::thread reader([&] {
        result = dvposix::ReadFull(fds[0], got.data(), got.size());
        done = true;
    });
    std::thread signaller(SignalUntil, reader.native_handle(), std::cref(done));
    // Two pieces with signals between them, then the end of the stream.
    const auto signalsLand = [&](int count) {
        const int until = g_signals.load() + count;
        while (!done.load() && g_signals.load() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    signalsLand(5);
    EXPECT_TRUE(dvposix::WriteFull(fds[1], sent.data(), 1000));
    signalsLand(5);
    EXPECT_TRUE(dvposix::WriteFull(fds[1], sent.data() + 1000, sent.size() - 1000));
    close(fds[1]);
    reader.join();
    signaller.join();
    close(fds[0]);
    ASSERT_EQ(result, static_cast<ssize_t>(sent.size()));  // short only at the end
    EXPECT_TRUE(std::vector<char>(got.begin(), got.begin() + result) == sent);
}

TEST(PosixIoTest, WriteFullFinishesABlockedWriteThroughSignals) {
    InterruptingSignal interrupting;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::vector<char> sent = Pattern(1 << 20);  // many times what a pipe holds
    std::atomic<bool> done{false};
    bool complete = false;
    size_t written = 0;
    g_signals = 0;
    std::thread writer([&] {
        complete = dvposix::WriteFull(fds[1], sent.data(), sent.size(), &written);
        close(fds[1]);  // the reader sees the end, however far the write got
        done = true;
    });
    std::thread signaller(SignalUntil, writer.native_handle(), std::cref(done));
    std::vector<char> got;
    char chunk[4096];
    for (;;) {
        // Slowly, so the writer waits on a full pipe while signals land.
        if (g_signals.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const ssize_t n = dvposix::RetryOnInterrupt([&] { return read(fds[0], chunk, sizeof chunk); });
        if (n <= 0) break;
        got.insert(got.end(), chunk, chunk + n);
    }
    writer.join();
    signaller.join();
    close(fds[0]);
    EXPECT_GT(g_signals.load(), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(written, sent.size());
    EXPECT_TRUE(got == sent) << "the bytes read differ from those written";
}

TEST(PosixIoTest, PositionedTransfersReachPastFourGiBAndStopAtTheEnd) {
    dvtest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const int fd = open(dir.File("sparse").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const uint64_t offset = (uint64_t(5) << 30) + 3;  // truncated to 32 bits it is 1 GiB + 3
    const std::vector<char> sent = Pattern(5000);
    ASSERT_TRUE(dvposix::WriteFullAt(fd, sent.data(), sent.size(), offset));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);  // the position stays where it was

    std::vector<char> got(sent.size() + 64, 0);
    EXPECT_EQ(dvposix::ReadFullAt(fd, got.data(), got.size(), offset), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(std::vector<char>(got.begin(), got.begin() + sent.size()), sent);
    EXPECT_EQ(dvposix::ReadFullAt(fd, got.data(), got.size(), offset + sent.size()), 0);
    // The low 4 GiB hold nothing that was written.
    char low[16] = {1};
    ASSERT_EQ(dvposix::ReadFullAt(fd, low, sizeof low, offset & 0xFFFFFFFFu), static_cast<ssize_t>(sizeof low));
    EXPECT_EQ(std::string(low, sizeof low), std::string(sizeof low, '\0'));
    close(fd);
}

TEST(PosixIoTest, AFullDeviceRefusesWithNoSpace) {
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    const std::vector<char> bytes = Pattern(100);
    size_t written = 99;
    errno = 0;
    EXPECT_FALSE(dvposix::WriteFull(fd, bytes.data(), bytes.size(), &written));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(written, 0u);
    close(fd);
}

TEST(PosixIoTest, ReadErrorsAreReportedNotTakenForTheEnd) {
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);  // not open for reading
    ASSERT_GE(fd, 0);
    char buffer[8];
    errno = 0;
    EXPECT_EQ(dvposix::ReadFull(fd, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EBADF);
    close(fd);
}

}  // namespace
