// How a plug-in names its single entry point. On Windows the module's .def file exports the
// undecorated name and the host calls it cdecl; on Linux the symbol is made visible, since
// every other symbol of a module is hidden.
#pragma once

#if defined(_WIN32)
#define DV_PLUGIN_EXPORT extern "C"
#else
#define DV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
