// The Windows names the importer uses: the AVIFile library, DirectDraw and the multimedia
// streaming interfaces, with the DirectShow run time's positioning interface.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <vfw.h>
#include <ddraw.h>
#include <dshow.h>
#include <mmstream.h>
#include <amstream.h>
#include <ddstream.h>
#include <austream.h>
