// The DirectShow base classes: everything a filter module includes.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <dshow.h>

#include "am_event.h"
#include "am_thread.h"
#include "base_filter.h"
#include "base_input_pin.h"
#include "base_object.h"
#include "base_output_pin.h"
#include "base_pin.h"
#include "crit_sec.h"
#include "enum_media_types.h"
#include "enum_pins.h"
#include "media_type.h"
#include "setup_records.h"
#include "filter_setup.h"
#include "source.h"
#include "source_stream.h"
#include "unknown.h"
