// Result codes of the DV encoder core. Like libavcodec's own AVERROR values these are
// negative errno numbers, so a libavcodec failure can be passed up unchanged and the
// filter that wraps the core maps one family of codes to HRESULTs.
#pragma once

#include <cerrno>

namespace dvmedia {

inline constexpr int kDvOk = 0;
inline constexpr int kDvInvalidArgument = -EINVAL;  // a picture, buffer or count the core refuses
inline constexpr int kDvNoMemory = -ENOMEM;
inline constexpr int kDvAborted = -ECANCELED;       // the pipeline was aborted before the work finished
inline constexpr int kDvDownstreamFailed = -EPIPE;  // the output sink reported a non-negative failure

}  // namespace dvmedia
