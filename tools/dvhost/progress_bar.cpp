#include "progress_bar.h"

#include <cstdio>
#include <unistd.h>

ProgressBar::ProgressBar(std::string label, int64_t total, bool enabled)
    : label_(std::move(label)),
      total_(total),
      enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) != 0),
      started_(std::chrono::steady_clock::now()),
      lastDraw_(started_) {}

void ProgressBar::Update(int64_t done) {
    if (!enabled_ || total_ <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (terminal_) {
        if (now - lastDraw_ < std::chrono::milliseconds(100) && done < total_) return;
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

void ProgressBar::Draw(int64_t done) {
    constexpr int kWidth = 30;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const int filled = total_ > 0 ? int(done * kWidth / total_) : kWidth;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    const double fps = seconds > 0 ? double(done) / seconds : 0.0;
    std::fprintf(stderr, "%s%s [%s] %lld/%lld frames  %.1f fps%s", terminal_ ? "\r" : "",
                 label_.c_str(), bar, static_cast<long long>(done), static_cast<long long>(total_),
                 fps, terminal_ ? "" : "\n");
    std::fflush(stderr);
}
