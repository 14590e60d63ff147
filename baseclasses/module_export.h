// Marks the functions a module exports by name. On Windows the module's .def file lists
// them instead; on Linux every other symbol is hidden, so they need default visibility.
#pragma once

#ifdef _WIN32
#define DV_MODULE_EXPORT
#else
#define DV_MODULE_EXPORT __attribute__((visibility("default")))
#endif
