// The suite's version: the plug-ins' version resources, the Windows installer and the Linux
// package take it from here (the build reads it for CMake's project version).
#pragma once

#define DV_SUITE_VERSION_MAJOR 1
#define DV_SUITE_VERSION_MINOR 0
#define DV_SUITE_VERSION_PATCH 0
#define DV_SUITE_VERSION_TEXT "1.0.0"
