// The frame request: one picture of an opened file, decoded by the platform into a 24-bit
// DirectDraw surface and handed to the host at the size it asks for. Holds nothing between
// requests; runs on the host's thread and blocks until the frame is decoded.
#pragma once

#include "host/importer_records.h"
#include "import/dv_file_record.h"

// Delivers the frame at request->position into the request's buffer, or nothing when the
// buffer cannot hold the picture asked for, or the platform gives no surface to read.
void ImportFrame(const DvFileRecord& file, const host::FrameRequestRecord& request);

// The surface description of every frame request: 720 x 480, 24-bit RGB, system memory.
DDSURFACEDESC FrameSurfaceDescription();
