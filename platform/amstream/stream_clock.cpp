#include "platform/amstream/stream_clock.h"

namespace dvamstream {

StreamClock::StreamClock() : endOfStream_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

StreamClock::~StreamClock() {
    if (endOfStream_) CloseHandle(endOfStream_);
}

void StreamClock::SetPosition(double seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    seconds_ = seconds;
    ++count_;
    ended_ = 0;
    if (endOfStream_) ResetEvent(endOfStream_);
}

StreamClock::Position StreamClock::GetPosition() const {
    std::lock_guard<std::mutex> guard(lock_);
    return {seconds_, count_};
}

void StreamClock::SetRunning(bool running) {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = running;
}

bool StreamClock::Running() const {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

void StreamClock::SetDuration(double seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    duration_ = seconds;
}

double StreamClock::Duration() const {
    std::lock_guard<std::mutex> guard(lock_);
    return duration_;
}

void StreamClock::SetConnectedStreams(unsigned mask) {
    std::lock_guard<std::mutex> guard(lock_);
    connected_ = mask;
}

void StreamClock::StreamEnded(unsigned streamBit) {
    std::lock_guard<std::mutex> guard(lock_);
    ended_ |= streamBit;
    if (connected_ != 0 && (ended_ & connected_) == connected_ && endOfStream_) SetEvent(endOfStream_);
}

}  // namespace dvamstream
