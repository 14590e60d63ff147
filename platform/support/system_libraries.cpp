#include "platform/support/system_libraries.h"

namespace dvsupport {

const SystemLibrary kFilterGraphLibrary = {"filter graph library"};
const SystemLibrary kCaptureLibrary = {"capture library"};
const SystemLibrary kDvCodecLibrary = {"DV codec library"};
const SystemLibrary kDeviceEnumeratorLibrary = {"device enumerator library"};
const SystemLibrary kDvCameraLibrary = {"DV camera driver"};

}  // namespace dvsupport
