// Renders a timeline's frames, picture and sound, a few frames ahead of the compiler's
// requests on a thread of its own, so the compiler's thread only converts and hands over what
// is already there. Frames come in order from `first` to `end` - 1, each into one of a small
// ring of frames (a few host frames in all, whatever the input's size); a frame the compiler
// holds is not overwritten until it asks for the next. A frame that cannot be rendered ends
// the rendering there: it is handed out with its failure, and nothing after it is rendered.
//
// Threads: Take is called by one thread (the compiler's); the sources are called only on the
// rendering thread while it runs. The two meet under one lock; either side wakes the other
// only when that side sleeps, and the renderer only once half the ring is free again, so a
// renderer that keeps ahead costs the compiler's thread a wake-up every other frame at most.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/dvhost/timeline/timeline_sources.h"

class RenderAhead {
public:
    struct Frame {
        int64_t index = -1;
        bool ok = false;        // picture and sound rendered
        bool pictured = false;  // the picture was; when !ok, the sound failed
        bool ended = false;     // the failing source had ended
        std::string error;      // the failing source's error
        const uint8_t* pixels = nullptr;  // the picture: lent by the source, or `picture`
        std::vector<uint8_t> picture;
        std::vector<int16_t> sound;
    };

    // Starts rendering frame `first`; `sampleFrames(frame)` is how much sound frame `frame`
    // has. Nothing is rendered when first >= end.
    RenderAhead(PictureSource* picture, SoundSource* sound, int64_t first, int64_t end,
                int32_t (*sampleFrames)(int64_t frame));
    ~RenderAhead();
    RenderAhead(const RenderAhead&) = delete;
    RenderAhead& operator=(const RenderAhead&) = delete;

    // Frame `frame`, once rendered, valid until the next Take or Stop. Null when `frame` is not
    // the next one in order or lies past a failed frame: the caller then renders it itself,
    // after Stop.
    const Frame* Take(int64_t frame);
    // Ends the rendering thread; the sources are the caller's again. Takes give null after.
    void Stop();

    static constexpr int kFrames = 4;

private:
    enum class State { Free, Rendering, Ready, Held };
    void RenderLoop();
    int FreeLocked() const;

    PictureSource* const picture_;
    SoundSource* const sound_;
    const int64_t first_;
    const int64_t end_;
    int32_t (*const sampleFrames_)(int64_t);

    std::mutex lock_;
    std::condition_variable rendererWake_;
    std::condition_variable takerWake_;
    Frame frames_[kFrames];
    State states_[kFrames] = {};
    int64_t next_;                // the frame the next Take must ask for
    int held_ = -1;               // the ring index the taker holds
    int64_t renderedUpTo_;        // frames before this are rendered (or failed)
    bool renderDone_ = false;     // no more frames will come
    bool stop_ = false;
    bool rendererWaiting_ = false;
    bool takerWaiting_ = false;
    std::thread thread_;
};
