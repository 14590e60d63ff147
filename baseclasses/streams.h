// The DirectShow base classes: everything a filter module includes.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <dshow.h>

#include "baseclasses/am_event.h"
#include "baseclasses/am_thread.h"
#include "baseclasses/base_filter.h"
#include "baseclasses/base_input_pin.h"
#include "baseclasses/base_object.h"
#include "baseclasses/base_output_pin.h"
#include "baseclasses/base_pin.h"
#include "baseclasses/crit_sec.h"
#include "baseclasses/enum_media_types.h"
#include "baseclasses/enum_pins.h"
#include "baseclasses/media_type.h"
#include "baseclasses/setup_records.h"
#include "baseclasses/filter_setup.h"
#include "baseclasses/source.h"
#include "baseclasses/source_stream.h"
#include "baseclasses/unknown.h"
