// The calling thread's COM apartment.
#pragma once

namespace dvcom {

// True between a thread's first successful CoInitialize(Ex) and its last CoUninitialize.
bool IsComInitialisedOnThisThread();

}  // namespace dvcom
