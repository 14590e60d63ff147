// The video capture devices the platform lists on Linux, and the simulated DV camcorder that
// stands in for a deck on the desk. Not a Windows header.
//
// The system device enumerator lists, for CLSID_VideoInputDeviceCategory, the instance keys of
//   HKEY_CLASSES_ROOT\CLSID\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\Instance\<instance>
// in the registry's order. When that Instance key does not exist at all, it lists one device:
// the simulated camcorder "Microsoft DV Camera and VCR" (instance "dvcam"). An Instance key
// without subkeys is an empty category. Values of an instance key:
//   FriendlyName  REG_SZ     the device's name (absent or not a string: it cannot be read)
//   CLSID         REG_SZ     the class of the device's filter (DV_SIMULATED_CAMCORDER_CLSID)
//   DevicePath    REG_SZ     the device's identity; default "\\?\dvcam#<instance>"
//   Present       REG_DWORD  0: the device went away after it was listed: its moniker can no
//                            longer be bound (HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED))
// and, read by the simulated camcorder:
//   DeckControl   REG_DWORD  0: a camera without deck control (no IAMExtDevice, IAMExtTransport)
//   TapeFrames    REG_DWORD  tape length in frames; default a 60-minute cassette
//   Cassette      REG_DWORD  0: no cassette: the timecode read and put_Mode answer
//                            HRESULT_FROM_WIN32(ERROR_NOT_READY)
//
// The camcorder's tape keeps its place between runs in a file beside the registry file,
//   <folder of the registry file>/dvcam-<last part of DevicePath>.deck
// with the lines "track N" (absolute track number, ten tracks a frame), "mode M" (an ED_MODE_
// value) and "saved MS" (milliseconds since 1970). A deck saved while moving has moved on by
// the time it is loaded again, as a real deck keeps running without its controller. Every
// filter bound to one device in a process shares one deck.
#pragma once

#include "windows.h"

#define DV_SIMULATED_CAMCORDER_CLSID "{90A6C857-5FB3-4C3E-B60A-9A09A37B1BA6}"
EXTERN_C DV_PLATFORM_API const CLSID CLSID_DvSimulatedCamcorder;

// The device-side COM objects alive in this process (enumerators, monikers, property bags,
// camcorder filters, capture graph builders): what a test compares to see nothing was kept.
EXTERN_C DV_PLATFORM_API LONG DvDeviceObjectsAlive(void);

// The clock every simulated deck moves by: milliseconds of a monotonic count, read under the
// deck's lock. DvSetDeckClock installs it process-wide (null: the system's monotonic clock
// again); a test that moves time by hand installs it before it binds a camcorder and restores
// it after releasing the last one, since a deck takes the clock's reading as its start.
typedef LONGLONG (*DvDeckClockFn)(void* context);
EXTERN_C DV_PLATFORM_API void DvSetDeckClock(DvDeckClockFn clock, void* context);
