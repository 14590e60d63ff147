// Whole transfers on POSIX descriptors, for the Linux build only (the platform and dvhost).
// read and write may move fewer bytes than asked (pipes, a signal part-way), and a signal that
// lands first fails the call with EINTR: these are the one place that loops over both.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

// Offsets pass 4 GiB on i386 too (_FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

namespace dvposix {

// Calls `call` again for as long as it fails with EINTR; its last answer. For calls that answer
// -1 and set errno when they fail.
template <typename Call>
auto RetryOnInterrupt(Call&& call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

namespace detail {

// Repeats `step(done)`, one call for the rest of the buffer `done` bytes in, until `size` bytes
// moved or a call moves none. The bytes moved, or -1 (errno set) when a call failed; *moved is
// the count either way.
template <typename Step>
ssize_t TransferAll(size_t size, Step&& step, size_t* moved) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = RetryOnInterrupt([&] { return step(done); });
        if (n < 0) {
            *moved = done;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    *moved = done;
    return static_cast<ssize_t>(done);
}

inline bool Written(ssize_t n, size_t size, size_t moved, size_t* written) {
    if (written) *written = moved;
    if (n < 0) return false;
    if (moved < size) {
        errno = ENOSPC;  // a file that takes nothing more is full
        return false;
    }
    return true;
}

}  // namespace detail

// Reads until `size` bytes or the end of the file: the count read (short only at the end), or
// -1 with errno set.
inline ssize_t ReadFull(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t moved = 0;
    return detail::TransferAll(size, [&](size_t done) { return ::read(fd, bytes + done, size - done); }, &moved);
}

// The same at `offset`, leaving the file position alone.
inline ssize_t ReadFullAt(int fd, void* data, size_t size, uint64_t offset) {
    auto* bytes = static_cast<char*>(data);
    size_t moved = 0;
    return detail::TransferAll(
        size, [&](size_t done) { return ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done)); },
        &moved);
}

// Writes all `size` bytes: true, or false with errno set (ENOSPC when the file takes no more).
// *written, when given, is the count that went either way.
inline bool WriteFull(int fd, const void* data, size_t size, size_t* written = nullptr) {
    const auto* bytes = static_cast<const char*>(data);
    size_t moved = 0;
    const ssize_t n =
        detail::TransferAll(size, [&](size_t done) { return ::write(fd, bytes + done, size - done); }, &moved);
    return detail::Written(n, size, moved, written);
}

inline bool WriteFullAt(int fd, const void* data, size_t size, uint64_t offset, size_t* written = nullptr) {
    const auto* bytes = static_cast<const char*>(data);
    size_t moved = 0;
    const ssize_t n = detail::TransferAll(
        size, [&](size_t done) { return ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done)); },
        &moved);
    return detail::Written(n, size, moved, written);
}

}  // namespace dvposix
