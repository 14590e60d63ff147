#include "tools/dvhost/cli/progress_bar.h"

#include <cstdio>
#include <string>
#include <unistd.h>

ProgressBar::ProgressBar(std::string label, int64_t total, bool enabled, std::string unit)
    : label_(std::move(label)),
      unit_(std::move(unit)),
      rateUnit_(unit_ == "frames" ? "fps" : unit_ + "/s"),
      total_(total),
      enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) != 0),
      started_(std::chrono::steady_clock::now()),
      lastDraw_(started_) {}

void ProgressBar::Update(int64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (terminal_ || total_ <= 0) {
        // Without a total, a log gets a line a second.
        const auto every = terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
        if (lastDrawn_ && now - lastDraw_ < every && (total_ <= 0 || done < total_)) return;
        lastDrawn_ = true;
        lastDraw_ = now;
        Draw(done);
        return;
    }
    const int tenth = int(done * 10 / total_);
    if (tenth == lastTenth_) return;
    lastTenth_ = tenth;
    Draw(done);
}

void ProgressBar::Finish(int64_t done) {
    if (!enabled_) return;
    // Off a terminal the last tenth has been printed already when the work is complete.
    if (terminal_ || total_ <= 0 || int(done * 10 / total_) != lastTenth_) Draw(done);
    if (terminal_) std::fputc('\n', stderr);
}

namespace {

// "1:05:09", "4:09", "0:07".
std::string Clock(double seconds) {
    const long long total = seconds > 0 ? static_cast<long long>(seconds + 0.5) : 0;
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

void ProgressBar::Draw(int64_t done) {
    constexpr int kWidth = 30;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double fps = seconds > 0 ? double(done) / seconds : 0.0;
    const char* start = terminal_ ? "\r" : "";
    const char* end = terminal_ ? "\033[K" : "\n";
    if (total_ <= 0) {
        // A length found only at the end: the count and the time so far.
        std::fprintf(stderr, "%s%s %lld %s  %.1f %s  %s%s", start, label_.c_str(), static_cast<long long>(done),
                     unit_.c_str(), fps, rateUnit_.c_str(), Clock(seconds).c_str(), end);
        std::fflush(stderr);
        return;
    }
    const int filled = int(done * kWidth / total_);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    // The rate so far carries the rest.
    const std::string left = fps > 0 ? Clock(double(total_ - done) / fps) : "-:--";
    std::fprintf(stderr, "%s%s [%s] %lld/%lld %s  %.1f %s  %s left%s", start, label_.c_str(), bar,
                 static_cast<long long>(done), static_cast<long long>(total_), unit_.c_str(), fps, rateUnit_.c_str(),
                 left.c_str(), end);
    std::fflush(stderr);
}
