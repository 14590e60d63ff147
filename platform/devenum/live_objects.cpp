#include "platform/devenum/live_objects.h"

#include <dv_devices.h>

#include <atomic>

namespace dvdev {
namespace {

std::atomic<LONG> g_alive{0};

}  // namespace

LiveObject::LiveObject() { ++g_alive; }
LiveObject::~LiveObject() { --g_alive; }

}  // namespace dvdev

EXTERN_C LONG DvDeviceObjectsAlive(void) { return dvdev::g_alive.load(); }
