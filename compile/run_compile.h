// The compile request: builds the export graph, asks the host for the timeline one frame at a
// time (picture, then sound), hands both to DvFeed and takes the graph apart again. Runs
// wholly on the host's thread, inside the request.
//
// Frames currentFrame .. endFrame - 1 are delivered; the picture the host renders for endFrame
// itself is not used. currentFrame in the record is written back after every frame. The run
// stops early on a non-zero render result ("Stop! ", currentFrame set to endFrame), a non-zero
// renderAudio result, or a frame the host marks as the last; the file then holds what was
// delivered so far, complete.
//
// Answers 0 when the file is complete, 1 when no export could be made (a component that cannot
// be created or linked, no memory, a missing host service) or the file could not be written
// completely (a failed delivery, streams that did not end, an error a filter reported, a
// failed stop).
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/compiler_records.h"
#include "host/host_services.h"

int32_t RunCompile(host::HostParams* hostParams, host::CompileRecord* record);
