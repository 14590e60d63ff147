// DvFeed's registration as regsvr32 leaves it in the Wine prefix: the class key with its
// server path and threading model, and the filter mapper's entry (found through the system
// device enumerator, as any application finds filters); after unregistering, neither.
#pragma once

int CheckFeedRegistered(const char* modulePath);
int CheckFeedUnregistered();
