// A staged multimedia stream for the frame request, where the platform's real objects cannot
// be made to fail: the surface cannot be created, cannot be locked, the sample's update fails.
// A new surface holds kNewSurfaceByte in every byte; an update that succeeds draws the picture
// whose pixel (x, y) is DrawnPixel(x, y). The stream has no filter graph, so no seek is made.
// Only the interfaces the frame request uses do anything.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <amstream.h>
#include <ddraw.h>
#include <ddstream.h>
#include <mmstream.h>

#include <array>
#include <cstdint>

struct VideoStage {
    bool failCreateSurface = false;
    bool failLock = false;
    bool failUpdate = false;
};

class StagedVideoStream {
public:
    StagedVideoStream();
    ~StagedVideoStream();
    StagedVideoStream(const StagedVideoStream&) = delete;
    StagedVideoStream& operator=(const StagedVideoStream&) = delete;

    // The multimedia stream the frame request reads: one reference for the caller.
    IAMMultiMediaStream* Stream();
    VideoStage& Stage() { return stage_; }
    // Objects of the stage still alive (the stream itself not counted).
    int ObjectsAlive() const { return alive_; }
    int Updates() const { return updates_; }

    static constexpr uint8_t kNewSurfaceByte = 0x3C;
    static std::array<uint8_t, 3> DrawnPixel(int32_t x, int32_t y);  // blue, green, red

    // Used by the staged objects.
    VideoStage stage_;
    int alive_ = 0;
    int updates_ = 0;
    IAMMultiMediaStream* stream_ = nullptr;
};

// While alive, the platform's GlobalAlloc answers null (interposed in the test program; every
// other call goes to the platform's).
class ScopedFailingGlobalAlloc {
public:
    ScopedFailingGlobalAlloc();
    ~ScopedFailingGlobalAlloc();
    ScopedFailingGlobalAlloc(const ScopedFailingGlobalAlloc&) = delete;
    ScopedFailingGlobalAlloc& operator=(const ScopedFailingGlobalAlloc&) = delete;
};
