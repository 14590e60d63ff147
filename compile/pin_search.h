// Finding a filter's pins by direction and by one character of their names. A pin whose
// QueryPinInfo fails is passed over.
#pragma once

#include <dshow.h>

#include "common/com_ptr.h"

// The first pin of `filter` in enumeration order with the given direction; none when there
// is no such pin or the pins cannot be enumerated.
ComPtr<IPin> FindPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction);

// The first pin with the given direction whose name holds `character` at `position`.
// S_OK with the pin, VFW_E_NOT_FOUND when none matches, or the failure of EnumPins.
HRESULT FindPinByNameChar(IBaseFilter* filter, PIN_DIRECTION direction, unsigned position,
                          WCHAR character, ComPtr<IPin>* pin);
