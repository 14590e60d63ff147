// The window message each commanded transport mode posts. The numbers are the host's window's
// business; only which mode posts which number is the plug-in's.
#pragma once

#include <cstdint>

struct TransportMessage {
    int16_t mode;
    uint32_t message;  // WM_USER + 100 ... + 106
};

inline constexpr TransportMessage kTransportMessages[] = {
    {0, 1024 + 100}, {1, 1024 + 101}, {4, 1024 + 102},  {5, 1024 + 106},
    {6, 1024 + 105}, {9, 1024 + 103}, {10, 1024 + 104},
};
// Acted on (it becomes the current mode) but posts nothing.
inline constexpr int16_t kSilentTransportMode = 7;

// The message of `mode`, or 0 when it posts none.
inline constexpr uint32_t TransportMessageFor(int16_t mode) {
    for (const TransportMessage& entry : kTransportMessages) {
        if (entry.mode == mode) return entry.message;
    }
    return 0;
}
