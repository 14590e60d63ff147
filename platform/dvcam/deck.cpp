#include "platform/dvcam/deck.h"

#include "platform/dvcam/deck_state_file.h"
#include "platform/support/state_file.h"

#include "common/dv_facts.h"

#include <dv_devices.h>
#include <edevdefs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace dvcam {
namespace {

constexpr DWORD kErrorNotReady = 21;  // ERROR_NOT_READY: no cassette in the deck

// Tracks per millisecond at play speed: ten tracks a frame, 30000/1001 frames a second.
constexpr double kTracksPerMs =
    double(dv::kTracksPerFrame) * dv::kNtsc.frameRateNum / dv::kNtsc.frameRateDen / 1000.0;

LONGLONG SystemMonotonicMs(void*) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct DeckClock {
    std::mutex lock;
    DvDeckClockFn read = &SystemMonotonicMs;
    void* context = nullptr;
};

DeckClock& Clock() {
    static DeckClock* clock = new DeckClock;
    return *clock;
}

int64_t MonotonicMs() {
    DvDeckClockFn read;
    void* context;
    {
        std::lock_guard<std::mutex> guard(Clock().lock);
        read = Clock().read;
        context = Clock().context;
    }
    return read(context);
}

struct OpenDecks {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<Deck>> decks;
};

OpenDecks& Decks() {
    static OpenDecks* decks = new OpenDecks;
    return *decks;
}

}  // namespace

int ModeSpeed(LONG mode) {
    switch (mode) {
    case ED_MODE_PLAY:
    case ED_MODE_RECORD: return 1;
    case ED_MODE_FF: return kWindSpeed;
    case ED_MODE_REW: return -kWindSpeed;
    default: return 0;
    }
}

bool IsDeckMode(LONG mode) {
    switch (mode) {
    case ED_MODE_PLAY:
    case ED_MODE_STOP:
    case ED_MODE_FREEZE:
    case ED_MODE_FF:
    case ED_MODE_REW:
    case ED_MODE_RECORD:
    case ED_MODE_RECORD_FREEZE: return true;
    default: return false;
    }
}

std::shared_ptr<Deck> Deck::Open(const std::string& statePath, const DeckSettings& settings) {
    OpenDecks& open = Decks();
    std::lock_guard<std::mutex> guard(open.lock);
    std::weak_ptr<Deck>& slot = open.decks[statePath];
    if (std::shared_ptr<Deck> deck = slot.lock()) return deck;
    std::shared_ptr<Deck> deck(new Deck(statePath, settings));
    slot = deck;
    return deck;
}

Deck::Deck(std::string statePath, const DeckSettings& settings)
    : statePath_(std::move(statePath)),
      settings_(settings),
      tapeTracks_(
          std::min<double>(double(settings.tapeFrames) * dv::kTracksPerFrame, 4294967295.0)),
      mode_(ED_MODE_STOP),
      sinceMs_(MonotonicMs()) {
    std::string why;
    if (!ResolveDeckStatePath(statePath_, &stateTarget_, &why)) {
        stateTarget_.clear();
        std::fprintf(stderr,
                     "dvplatform: deck state file %s is refused: %s. The deck starts at the "
                     "tape's head and keeps no place between runs.\n",
                     statePath_.c_str(), why.c_str());
        std::fflush(stderr);
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    TakeUpFile();
}

Deck::~Deck() {
    std::lock_guard<std::mutex> guard(lock_);
    if (stateTarget_.empty()) return;
    dvsupport::StateFileLock fileLock(stateTarget_);
    TakeUpFile();
    AdvanceTo(MonotonicMs());
    Save();
}

void Deck::AdvanceTo(int64_t nowMs) {
    const int speed = ModeSpeed(mode_);
    if (speed != 0 && nowMs > sinceMs_)
        tracks_ += double(speed) * kTracksPerMs * double(nowMs - sinceMs_);
    sinceMs_ = nowMs;
    // A tape wound against an end stops there.
    if ((speed < 0 && tracks_ <= 0) || (speed > 0 && tracks_ >= tapeTracks_)) {
        tracks_ = std::clamp(tracks_, 0.0, tapeTracks_);
        mode_ = ED_MODE_STOP;
    }
}

void Deck::TakeUpFile() {
    if (stateTarget_.empty()) return;
    std::string text;
    if (!ReadDeckStateText(stateTarget_, &text) || text == stateSeen_) return;
    stateSeen_ = text;
    DeckSnapshot saved;
    if (!ParseDeckState(text, &saved)) return;  // the next save makes the file whole again
    tracks_ = std::min(saved.tracks, tapeTracks_);
    mode_ = IsDeckMode(saved.mode) ? saved.mode : ED_MODE_STOP;
    // The deck ran on since the save, while nobody here watched it.
    const int64_t away = std::max<int64_t>(0, UnixMillisecondsNow() - saved.savedUnixMs);
    const int64_t now = MonotonicMs();
    sinceMs_ = now - away;
    AdvanceTo(now);
}

// Called with lock_ and the file's lock held.
void Deck::Save() {
    if (stateTarget_.empty()) return;
    DeckSnapshot snapshot;
    snapshot.tracks = tracks_;
    snapshot.mode = mode_;
    snapshot.savedUnixMs = UnixMillisecondsNow();
    const std::string text = FormatDeckState(snapshot);
    // A deck that cannot keep its place still runs.
    if (WriteDeckStateText(stateTarget_, text)) stateSeen_ = text;
}

HRESULT Deck::SetMode(LONG mode) {
    if (!IsDeckMode(mode)) return E_INVALIDARG;
    if (!settings_.cassette) return HRESULT_FROM_WIN32(kErrorNotReady);
    std::lock_guard<std::mutex> guard(lock_);
    // The change is made on the tape as the file has it now: a command another process gave
    // a moment ago is not undone by this deck's older view of the tape.
    std::unique_ptr<dvsupport::StateFileLock> fileLock;
    if (!stateTarget_.empty()) fileLock.reset(new dvsupport::StateFileLock(stateTarget_));
    TakeUpFile();
    const int64_t now = MonotonicMs();
    AdvanceTo(now);
    mode_ = mode;
    AdvanceTo(now);
    Save();
    return S_OK;
}

LONG Deck::Mode() {
    std::lock_guard<std::mutex> guard(lock_);
    TakeUpFile();
    AdvanceTo(MonotonicMs());
    return mode_;
}

HRESULT Deck::TrackNumber(DWORD* tracks) {
    if (!tracks) return E_POINTER;
    if (!settings_.cassette) return HRESULT_FROM_WIN32(kErrorNotReady);
    std::lock_guard<std::mutex> guard(lock_);
    TakeUpFile();
    AdvanceTo(MonotonicMs());
    *tracks = DWORD(tracks_);
    return S_OK;
}

}  // namespace dvcam

EXTERN_C void DvSetDeckClock(DvDeckClockFn clock, void* context) {
    std::lock_guard<std::mutex> guard(dvcam::Clock().lock);
    dvcam::Clock().read = clock ? clock : &dvcam::SystemMonotonicMs;
    dvcam::Clock().context = clock ? context : nullptr;
}
