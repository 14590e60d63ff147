// The system's libraries that hold the platform's built-in classes. On Windows each is a
// library of its own that COM loads for an apartment the first time one of its classes is
// created there, and lets go when that apartment closes; the objects of a class, and those its
// code makes, live and die with its library.
#pragma once

#include "platform/support/object_lifetime.h"

namespace dvsupport {

// The filter graph manager, the memory allocator, the filter mapper and the colour converter.
extern const SystemLibrary kFilterGraphLibrary;
// The capture graph builder, the AVI multiplexer and the file writer.
extern const SystemLibrary kCaptureLibrary;
// The DV video encoder.
extern const SystemLibrary kDvCodecLibrary;
// The system device enumerator, its monikers and their property bags.
extern const SystemLibrary kDeviceEnumeratorLibrary;
// The DV camera driver's filter.
extern const SystemLibrary kDvCameraLibrary;

}  // namespace dvsupport
