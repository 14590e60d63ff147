// A count of the device-side COM objects alive in the process (DvDeviceObjectsAlive).
#pragma once

#include <windows.h>

namespace dvdevenum {

// A member of every counted object: counts it from construction to destruction.
class LiveObject {
public:
    LiveObject();
    ~LiveObject();
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;
};

}  // namespace dvdevenum
