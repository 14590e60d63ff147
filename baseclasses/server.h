// What a COM server module adds to the base classes: the class table, the class factory, the
// self-registration helpers and the export marker.
#pragma once

#include "baseclasses/class_factory.h"
#include "baseclasses/dll_setup.h"
#include "baseclasses/factory_template.h"
#include "baseclasses/module_export.h"
