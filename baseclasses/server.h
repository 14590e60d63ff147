// What a COM server module adds to the base classes: the class table, the class factory, the
// self-registration helpers and the export marker.
#pragma once

#include "class_factory.h"
#include "dll_setup.h"
#include "factory_template.h"
#include "module_export.h"
