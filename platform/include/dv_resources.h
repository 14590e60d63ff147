// How a Linux module carries its resources: a table the module exports under the name
// DvModuleResources, which FindResourceA/LoadResource read through the module handle.
// On Windows the same resources are compiled into the PE image from a generated .rc file.
#pragma once

#include <stdint.h>

struct DvResourceEntry {
    const char* typeName;   // string type ("PIPL", "IMPT"), or null when typeId is used
    uint16_t typeId;        // integer type (16 for a version resource), 0 when typeName is used
    const char* name;       // string name, or null when nameId is used
    uint16_t nameId;
    uint16_t language;      // 1033 for en-US
    const void* data;
    uint32_t size;
};

// Exported by every module that has resources; returns the table and its length.
typedef const DvResourceEntry* (*DvModuleResourcesFn)(uint32_t* count);
#define DV_MODULE_RESOURCES_SYMBOL "DvModuleResources"
