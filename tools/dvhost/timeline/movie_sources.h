// The timeline from a movie (--from): any file FFmpeg reads, its pictures scaled into the
// 720 x 480 frame with their shape kept (black bars where it does not fill a 4:3 screen) and its
// sound resampled to 32000 Hz stereo. The picture and the sound each read the file through a
// demuxer of their own, front to back, so neither holds packets for the other.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dvhost/timeline/timeline_sources.h"

struct AVFrame;
struct MovieStream;

class MoviePicture : public PictureSource {
public:
    MoviePicture();
    ~MoviePicture() override;
    bool Open(const std::string& path, std::string* error);
    // Frames of 1001/30000 s that the picture lasts.
    int64_t FrameCount() const override { return frames_; }
    bool Render(int64_t frame, uint8_t* bgrx) override;
    std::string Describe() const override;
    std::string Error() const override { return error_; }

private:
    bool DecodeAhead();
    void Draw(const AVFrame* picture, uint8_t* bgrx);

    std::unique_ptr<MovieStream> stream_;
    std::string path_;
    std::string error_;
    int64_t frames_ = 0;
    int width_ = 0;   // the scaled picture inside the DV frame
    int height_ = 0;
    AVFrame* shown_;  // the picture of the last frame rendered
    AVFrame* ahead_;  // the movie's next picture, decoded ahead
    bool shownValid_ = false;
    bool aheadValid_ = false;
    double aheadTime_ = 0;  // seconds from the movie's start
    bool decoderDone_ = false;
    bool scalerFullRange_ = false;  // the range the scaler was last told
};

class MovieSound : public SoundSource {
public:
    MovieSound();
    ~MovieSound() override;
    // A movie without sound gives silence.
    bool Open(const std::string& path, std::string* error);
    // The sound is the picture's companion: where it ends before the picture, silence follows.
    int64_t SampleCount() const override { return kEndlessSource; }
    bool Render(int64_t frame, int16_t* stereo, int32_t sampleFrames) override;
    std::string Describe() const override;
    std::string Error() const override { return error_; }

private:
    bool DecodeMore();

    std::unique_ptr<MovieStream> stream_;
    std::string path_;
    std::string error_;
    bool decoderDone_ = false;
    // Resampled sound not yet handed out: stereo pairs from absolute sample `pendingStart_`.
    std::vector<int16_t> pending_;
    int64_t pendingStart_ = 0;
    bool placed_ = false;  // the first decoded sound has been put at its time
};
