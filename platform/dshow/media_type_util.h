// AM_MEDIA_TYPE ownership helpers. Every block a media type owns (the format block and the
// pUnk reference) is task memory or a COM reference, as the documented contract requires of
// types handed between components: whoever receives a copy frees it with these.
#pragma once

#include <dshow.h>

namespace dvdshow {

// Releases what the fields of `mt` own and leaves it empty; the record itself stays.
void FreeMediaTypeFields(AM_MEDIA_TYPE& mt);

// Deep copy into `target` (whose fields must own nothing). E_OUTOFMEMORY leaves it empty.
HRESULT CopyMediaTypeFields(AM_MEDIA_TYPE& target, const AM_MEDIA_TYPE& source);

// A task-memory record holding a deep copy, as IMediaSample::GetMediaType and
// IEnumMediaTypes::Next hand out; null when memory runs out.
AM_MEDIA_TYPE* CreateMediaTypeCopy(const AM_MEDIA_TYPE& source);

// Frees a record from CreateMediaTypeCopy together with its fields.
void DeleteMediaTypeCopy(AM_MEDIA_TYPE* mt);

// True when the (major, sub) pair `wanted` admits `offered`; GUID_NULL in `wanted` admits any.
bool MediaTypeGuidsMatch(const GUID& wantedMajor, const GUID& wantedSub, const GUID& offeredMajor,
                         const GUID& offeredSub);

}  // namespace dvdshow
