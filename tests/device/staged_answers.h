// The platform's device enumeration and a camera's timecode reader answering with success
// codes other than S_OK, which the platform's own objects never give: S_FALSE from Next while
// a moniker is handed out, from the property bag's Read while the value is filled, from
// GetTimecode while a timecode is filled. Only S_OK counts as an answer.
#pragma once

#include <windows.h>
#include <dshow.h>

namespace devicetest {

// While alive, the system device enumerator is the platform's behind a stage that changes the
// answers given (an S_OK is answered as the value here; S_OK: unchanged). Needs COM on the
// thread. One at a time.
class ScopedEnumerationAnswers {
public:
    ScopedEnumerationAnswers(HRESULT next, HRESULT friendlyNameRead);
    ~ScopedEnumerationAnswers();
    ScopedEnumerationAnswers(const ScopedEnumerationAnswers&) = delete;
    ScopedEnumerationAnswers& operator=(const ScopedEnumerationAnswers&) = delete;
    bool Ready() const { return ready_; }

private:
    bool ready_;
};

// A timecode reader whose GetTimecode answers `answer` with track `tracks` filled in. One
// reference for the caller.
IAMTimecodeReader* StagedTimecodeReader(HRESULT answer, DWORD tracks);

}  // namespace devicetest
