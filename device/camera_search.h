// Finding and connecting the DV camera among the platform's video capture devices: any device
// whose friendly name holds "Microsoft DV Camera". COM is open on the calling thread.
#pragma once

#include <cstdint>

// 0 when a DV camera is listed, -1 when none is or the search cannot be made; keeps nothing.
int16_t FindDvCamera();
// 0 with the five interface fields of the block filled (the camera filter alone in a new
// graph), or -1 with all five null.
int16_t ConnectDvCamera(char** stateHandle);
// Releases and nulls whichever of the five fields are held; 0.
int16_t ReleaseDeviceInterfaces(char** stateHandle);

// The friendly name's ANSI form as the 80-byte name buffer holds it, terminator included; a
// longer name is cut short there.
inline constexpr int kFriendlyNameBufferBytes = 80;
bool FriendlyNameHoldsMatchText(const char* ansiName);
