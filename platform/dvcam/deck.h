// The simulated camcorder's deck: a cassette of a given length, a transport mode and a tape
// position that moves with the deck clock (real time unless DvSetDeckClock says otherwise) as
// the mode says (1x for play and record, 20x winding), stopping at either end of the tape. One deck
// per device in the process, shared by every filter bound to it and guarded by its own lock, so
// every controller sees one tape. Other processes drive the same tape through its state file:
// each change is made under the file's lock on what the file holds then, and every look at the
// deck takes up what another process wrote, so the last command to land is what the tape shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace dvcam {

struct DeckSettings {
    DWORD tapeFrames;
    bool cassette;
};

// A 60-minute cassette at 29.97 frames per second.
inline constexpr DWORD kDefaultTapeFrames = 107892;
// Fast forward and rewind run at twenty times play speed.
inline constexpr int kWindSpeed = 20;

class Deck {
public:
    // The deck whose tape is kept in `statePath`; `settings` apply when it is first opened.
    static std::shared_ptr<Deck> Open(const std::string& statePath, const DeckSettings& settings);
    ~Deck();  // keeps the tape where it is for the next run
    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;

    bool HasCassette() const { return settings_.cassette; }
    // E_INVALIDARG for a mode the deck has not; ERROR_NOT_READY without a cassette.
    HRESULT SetMode(LONG mode);
    LONG Mode();
    // The absolute track number under the heads.
    HRESULT TrackNumber(DWORD* tracks);

private:
    Deck(std::string statePath, const DeckSettings& settings);
    // Moves the tape on to `nowMs` of the deck clock; a tape that reaches an end stops there.
    void AdvanceTo(int64_t nowMs);
    // Takes up the state file when another process has changed it since this deck last read
    // or wrote it. Called with lock_ held.
    void TakeUpFile();
    void Save();

    const std::string statePath_;
    std::string stateTarget_;  // statePath_ through its links; empty when the name is refused
    std::string stateSeen_;    // the file's text as this deck last read or wrote it
    const DeckSettings settings_;
    const double tapeTracks_;
    std::mutex lock_;
    double tracks_ = 0;
    LONG mode_;
    int64_t sinceMs_;
};

// Play-speed multiples of a transport mode: 0 for the still modes.
int ModeSpeed(LONG mode);
bool IsDeckMode(LONG mode);

}  // namespace dvcam
