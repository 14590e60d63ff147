#include "feed/sample_copy.h"

#include <stdint.h>
#include <string.h>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
#define DVFEED_HAVE_STREAMING_COPY 1
#endif

namespace {

// Below this a copy stays in the caches: the sound blocks, and anything a test hands over.
constexpr size_t kStreamingCopyBytes = 256 * 1024;

#ifdef DVFEED_HAVE_STREAMING_COPY
__attribute__((target("sse2"))) void StreamingCopy(uint8_t* to, const uint8_t* from, size_t bytes) {
    // Up to the destination's first 16-byte boundary by memcpy, then 64 bytes at a time.
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
    memcpy(to, from, head);
    to += head;
    from += head;
    bytes -= head;
    for (; bytes >= 64; bytes -= 64, to += 64, from += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
    memcpy(to, from, bytes);
    // Streaming stores are not ordered with later stores: fence them before the hand-over.
    _mm_sfence();
}

bool HaveSse2() {
    static const bool have = __builtin_cpu_supports("sse2");
    return have;
}
#endif

}  // namespace

void CopyIntoSample(void* destination, const void* source, size_t bytes) {
#ifdef DVFEED_HAVE_STREAMING_COPY
    if (bytes >= kStreamingCopyBytes && HaveSse2()) {
        StreamingCopy(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source), bytes);
        return;
    }
#endif
    memcpy(destination, source, bytes);
}
