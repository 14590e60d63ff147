#include "platform/devenum/live_objects.h"

#include <dv_devices.h>

#include <atomic>

namespace dvdevenum {
namespace {

std::atomic<LONG> g_alive{0};

}  // namespace

LiveObject::LiveObject() { ++g_alive; }
LiveObject::~LiveObject() { --g_alive; }

}  // namespace dvdevenum

EXTERN_C LONG DvDeviceObjectsAlive(void) { return dvdevenum::g_alive.load(); }
