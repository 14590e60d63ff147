#include "tools/dvhost/device/deck_panel.h"

#include <edevdefs.h>

#include <cstring>

#include "host/device_records.h"

namespace {

constexpr char kPanelClass[] = "DvHostTransportPanel";

struct PanelCommand {
    uint32_t message;
    LONG deckMode;
    const char* action;
};

// What the host's panel makes of each message: the plug-in posts them for the host's
// transport modes stop 0, play 1, pause 4, fast forward 5, rewind 6, record 9 and record
// pause 10; export to tape records the timeline onto the tape.
constexpr PanelCommand kPanelCommands[] = {
    {1024 + 100, ED_MODE_STOP, "stop"},
    {1024 + 101, ED_MODE_PLAY, "play"},
    {1024 + 102, ED_MODE_FREEZE, "pause"},
    {1024 + 103, ED_MODE_RECORD, "record"},
    {1024 + 104, ED_MODE_RECORD_FREEZE, "record-pause"},
    {1024 + 105, ED_MODE_REW, "rewind"},
    {1024 + 106, ED_MODE_FF, "fast-forward"},
    {host::kExportToTapeMessage, ED_MODE_RECORD, "export to tape: record"},
};

const PanelCommand* CommandFor(uint32_t message) {
    for (const PanelCommand& c : kPanelCommands) {
        if (c.message == message) return &c;
    }
    return nullptr;
}

bool IsDvCameraName(IPropertyBag* bag) {
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    if (bag->Read(OLESTR("FriendlyName"), &name, nullptr) != S_OK) return false;
    bool matches = false;
    if (name.vt == VT_BSTR && name.bstrVal) {
        const int bytes =
            WideCharToMultiByte(CP_ACP, 0, name.bstrVal, -1, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            std::string text(size_t(bytes), '\0');
            WideCharToMultiByte(CP_ACP, 0, name.bstrVal, -1, &text[0], bytes, nullptr, nullptr);
            matches = text.find("Microsoft DV Camera") != std::string::npos;
        }
    }
    VariantClear(&name);
    return matches;
}

}  // namespace

std::string DeckModeName(long mode) {
    switch (mode) {
    case ED_MODE_PLAY: return "play";
    case ED_MODE_STOP: return "stop";
    case ED_MODE_FREEZE: return "pause";
    case ED_MODE_FF: return "fast-forward";
    case ED_MODE_REW: return "rewind";
    case ED_MODE_RECORD: return "record";
    case ED_MODE_RECORD_FREEZE: return "record-pause";
    default: return std::to_string(mode);
    }
}

DeckPanel::~DeckPanel() {
    if (window_) DestroyWindow(window_);
}

bool DeckPanel::Create(HWND parent) {
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &DeckPanel::WindowProc;
        wc.lpszClassName = kPanelClass;
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return false;
    window_ = CreateWindowExA(0, kPanelClass, "Transport", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                              nullptr, nullptr);
    if (!window_) return false;
    SetWindowLongPtrA(window_, GWLP_USERDATA, LONG_PTR(this));
    return true;
}

std::vector<PanelEvent> DeckPanel::TakeEvents() {
    std::vector<PanelEvent> events;
    events.swap(events_);
    return events;
}

std::string DeckPanel::DeckMode() {
    LONG mode = 0;
    if (!BindDeck() || FAILED(transport_->get_Mode(&mode))) return "-";
    return DeckModeName(mode);
}

LRESULT CALLBACK DeckPanel::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* panel = reinterpret_cast<DeckPanel*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (panel && CommandFor(message)) {
        panel->OnTransportMessage(message);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool DeckPanel::BindDeck() {
    if (transport_) return true;
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, devices.PutVoid()))) {
        return false;
    }
    ComPtr<IEnumMoniker> monikers;
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK) {
        return false;
    }
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK && moniker) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())) ||
            !bag || !IsDvCameraName(bag.Get())) {
            continue;
        }
        ComPtr<IBaseFilter> filter;
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
        if (filter) transport_ = filter.Query<IAMExtTransport>(IID_IAMExtTransport);
        return bool(transport_);
    }
    return false;
}

void DeckPanel::OnTransportMessage(uint32_t message) {
    const PanelCommand* command = CommandFor(message);
    PanelEvent event{message, command->action};
    if (!BindDeck()) {
        event.action += " (no deck to command)";
    } else if (FAILED(transport_->put_Mode(command->deckMode))) {
        event.action += " (the deck refused)";
    }
    events_.push_back(event);
}
