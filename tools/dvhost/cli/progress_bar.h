// A progress bar on standard error: frames done, the rate and the time left at that rate. On a
// terminal it redraws one line; elsewhere it prints a line at every tenth of the work, so logs
// stay short. Without a total (a stream's length) it shows the count and the time so far.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressBar {
public:
    // `unit` names what is counted ("frames", whose rate shows as fps; "bytes").
    ProgressBar(std::string label, int64_t total, bool enabled, std::string unit = "frames");
    void Update(int64_t done);
    // Ends the bar's line.
    void Finish(int64_t done);

private:
    void Draw(int64_t done);

    std::string label_;
    std::string unit_;
    std::string rateUnit_;
    int64_t total_;
    bool enabled_;
    bool terminal_;
    int lastTenth_ = -1;
    bool lastDrawn_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDraw_;
};
