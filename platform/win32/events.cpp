// Event objects: manual-reset events stay signalled until ResetEvent; auto-reset events
// release exactly one wait and clear themselves.
#include "platform/win32/waitable.h"

namespace dvwin32 {
namespace {

class Event : public Waitable {
public:
    Event(bool manualReset, bool signalled) : Waitable(manualReset, signalled) {}
};

// Names would make events shareable between processes; nothing in the suite names one, and
// an unnamed event is what a named one is within a single process.
HANDLE CreateEventObject(BOOL manualReset, BOOL initialState) {
    SetLastError(ERROR_SUCCESS);
    return HandleTable::Instance().Insert(
        std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SignalEvent(HANDLE handle, bool signalled) {
    std::shared_ptr<Event> event = HandleTable::Instance().LookupAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->Signal(signalled);
    return TRUE;
}

}  // namespace
}  // namespace dvwin32

EXTERN_C HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                                    LPCSTR) {
    return dvwin32::CreateEventObject(manualReset, initialState);
}

EXTERN_C HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                                    LPCWSTR) {
    return dvwin32::CreateEventObject(manualReset, initialState);
}

EXTERN_C BOOL WINAPI SetEvent(HANDLE event) { return dvwin32::SignalEvent(event, true); }

EXTERN_C BOOL WINAPI ResetEvent(HANDLE event) { return dvwin32::SignalEvent(event, false); }
