// The debug channel behind OutputDebugStringA: captured for tests between
// DvDebugChannelBegin and DvDebugChannelEnd, echoed to standard error when DV_DEBUG=1.
#include <dv_debug.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Channel {
    std::mutex lock;
    bool capturing = false;
    std::string text;
};

Channel& TheChannel() {
    static Channel* channel = new Channel;  // written to by threads that outlive static teardown
    return *channel;
}

// Read on every write, so a host or test may switch the echo at any time.
bool EchoToStderr() {
    const char* value = std::getenv("DV_DEBUG");
    return value && std::strcmp(value, "1") == 0;
}

void Write(const char* text) {
    Channel& channel = TheChannel();
    {
        std::lock_guard<std::mutex> guard(channel.lock);
        if (channel.capturing) channel.text += text;
    }
    if (EchoToStderr()) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

}  // namespace

EXTERN_C void WINAPI OutputDebugStringA(LPCSTR text) {
    if (text) Write(text);
}

EXTERN_C void DvDebugPrintf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    Write(line);
}

EXTERN_C void DvDebugChannelBegin(void) {
    Channel& channel = TheChannel();
    std::lock_guard<std::mutex> guard(channel.lock);
    channel.capturing = true;
    channel.text.clear();
}

EXTERN_C const char* DvDebugChannelText(void) {
    thread_local std::string snapshot;
    Channel& channel = TheChannel();
    std::lock_guard<std::mutex> guard(channel.lock);
    snapshot = channel.text;
    return snapshot.c_str();
}

EXTERN_C void DvDebugChannelEnd(void) {
    Channel& channel = TheChannel();
    std::lock_guard<std::mutex> guard(channel.lock);
    channel.capturing = false;
    std::string().swap(channel.text);
}
