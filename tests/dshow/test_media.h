// Media types the test filters speak: uncompressed video subtypes without a format block.
#pragma once

#include <dshow.h>

#include <vector>

namespace dshowtest {

inline AM_MEDIA_TYPE VideoType(const GUID& subtype) {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
    mt.formattype = FORMAT_None;
    return mt;
}

inline bool SameTypeGuids(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    return a.majortype == b.majortype && a.subtype == b.subtype;
}

}  // namespace dshowtest
