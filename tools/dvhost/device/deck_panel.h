// The host's transport panel: a child window of the host's frame that receives the messages a
// device-control plug-in posts (WM_USER + 100 ... + 106, WM_USER + 200) and commands the deck.
// The host knows the deck only through the platform, as it would through the driver: when it is
// first asked about the deck or told to move it, it binds the first video capture device named
// "Microsoft DV Camera" and keeps its IAMExtTransport until ReleaseDeck.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/com_ptr.h"

struct PanelEvent {
    uint32_t message;
    std::string action;  // what the panel did: "play", "stop", ..., or why it did nothing
};

class DeckPanel {
public:
    DeckPanel() = default;
    ~DeckPanel();
    DeckPanel(const DeckPanel&) = delete;
    DeckPanel& operator=(const DeckPanel&) = delete;

    // The panel's window as a child of `parent`; false when it cannot be made.
    bool Create(HWND parent);
    HWND Window() const { return window_; }
    // The messages received since the last call, in order.
    std::vector<PanelEvent> TakeEvents();
    // The deck's own transport mode as a word ("play", "stop", ...), or "-" when the panel
    // finds no deck.
    std::string DeckMode();
    // Gives the deck back, before the apartment it was bound in closes.
    void ReleaseDeck() { transport_.Reset(); }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnTransportMessage(uint32_t message);
    bool BindDeck();

    HWND window_ = nullptr;
    ComPtr<IAMExtTransport> transport_;
    std::vector<PanelEvent> events_;
};

// "play" for ED_MODE_PLAY, and so on.
std::string DeckModeName(long mode);
