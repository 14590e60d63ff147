// The frame loop of the compile request: asks the host for each frame's picture and sound and
// hands them to DvFeed's delivery interface. Runs on the host's thread while the export graph
// is paused.
#pragma once

#include <windows.h>

#include "feed/dvfeed_deliver.h"
#include "host/compiler_records.h"
#include "host/host_services.h"

struct HostCallbacks {
    host::RenderVideoFrameFn renderVideoFrame = nullptr;
    host::RenderAudioFn renderAudio = nullptr;
    host::AllocBlockFn allocBlock = nullptr;
};

// The three procedures reached through HostParams; false when any is missing.
bool ResolveHostCallbacks(const host::HostParams* hostParams, HostCallbacks* callbacks);

// Pumps frames currentFrame .. endFrame - 1 through `feed`, converting each picture into
// `frameBuffer` (dv::kRgb24FrameBytes). currentFrame in the record follows the run. Each
// frame is delivered whole (picture and sound) or not at all: a run that ends early holds
// exactly the frames whose sound the host rendered. Returns false when a picture or sound
// could not be handed over whole (a delivery refused or cut, no picture from the host, no
// sound block); a stop the host asked for is not a failure.
bool PumpFrames(const HostCallbacks& host, host::CompileRecord* record, IDvFeedDeliver* feed,
                BYTE* frameBuffer);
