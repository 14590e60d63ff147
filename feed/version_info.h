// The strings of DvFeed's version resource, shared by the Windows resource script and the
// Linux resource table.
#pragma once

#define DVFEED_VERSION_BINARY 1, 0, 0, 0
#define DVFEED_VERSION_TEXT "1.00"
#define DVFEED_FILE_DESCRIPTION "Premiere 5.1c Dvsd Compiler"
#define DVFEED_FILE_NAME "DvFeed.ax"
// US English, Windows Latin-1: the string table's key "040904E4".
#define DVFEED_STRING_TABLE_KEY "040904E4"
#define DVFEED_LANGUAGE 0x0409
#define DVFEED_CODE_PAGE 0x04E4
