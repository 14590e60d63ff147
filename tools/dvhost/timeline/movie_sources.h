// The timeline from a movie (--from): any file FFmpeg reads, its pictures scaled into the
// 720 x 480 frame with their shape kept (black bars where it does not fill a 4:3 screen) and its
// sound resampled to 32000 Hz stereo. A picture the movie is tagged to be shown turned is turned
// as players show it. The picture and the sound each read the file through a demuxer of their
// own, front to back, so neither holds packets for the other; the pictures are made ahead of
// the requests on threads of their own (movie_picture_ahead.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dvhost/timeline/movie_picture_ahead.h"
#include "tools/dvhost/timeline/timeline_sources.h"

struct MovieStream;
struct SwrContext;

class MoviePicture : public PictureSource {
public:
    MoviePicture();
    ~MoviePicture() override;
    bool Open(const std::string& path, std::string* error);
    // Frames of 1001/30000 s that the picture lasts.
    int64_t FrameCount() const override { return frames_; }
    bool Render(int64_t frame, uint8_t* bgrx) override;
    // The frame as converted, without a copy.
    const uint8_t* Lend(int64_t frame, int held) override;
    std::string Describe() const override;
    std::string Error() const override { return error_; }

private:
    bool StartAt(int64_t frame);

    std::unique_ptr<MovieStream> stream_;  // opened, until the pictures ahead take it
    std::unique_ptr<MoviePictureAhead> ahead_;
    std::string path_;
    std::string error_;
    int64_t frames_ = 0;
    PictureFit fit_;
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
    SwrContext* resampler_ = nullptr;
    std::string path_;
    std::string error_;
    bool decoderDone_ = false;
    // Resampled sound not yet handed out: stereo pairs from absolute sample `pendingStart_`.
    std::vector<int16_t> pending_;
    int64_t pendingStart_ = 0;
    bool placed_ = false;  // the first decoded sound has been put at its time
};
