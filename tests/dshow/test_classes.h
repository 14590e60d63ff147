// Test filter classes the COM runtime can create (registered as built-in classes when the test
// program loads), and their registration with the filter mapper.
#pragma once

#include "tests/dshow/test_filter.h"

#include <dshow.h>

namespace dshowtest {

// {6D1E0000-7A11-4C3B-9D3A-0000000000xx}: classes of this test program only.
extern const CLSID kConverter24To32;
extern const CLSID kOtherConverter24To32;
extern const CLSID kDoNotUseConverter24To32;
extern const CLSID kConverter24To555;
extern const CLSID kConverter555To32;
extern const CLSID kDeadEndConverter24To8;
extern const CLSID kRecordingRendererClass;
extern const CLSID kUnregisteredClass;

// How many instances of the class were created through COM since the program started.
int CreatedCount(const CLSID& clsid);

// Registers the class with the filter mapper as a filter with one input pin of `inputSubtype`
// and, unless GUID_NULL, one output pin of `outputSubtype` (video major type).
HRESULT RegisterVideoFilter(IFilterMapper2* mapper, const CLSID& clsid, LPCWSTR name, DWORD merit,
                            const GUID& inputSubtype, const GUID& outputSubtype);

}  // namespace dshowtest
