// The pictures of a movie for timeline frames from one frame on, made ahead of the requests:
// one thread reads and decodes the movie (its decoder on threads of its own) and picks the
// movie's picture for each timeline frame; workers scale and convert those pictures into the
// host's frame, each on a slot of a small ring, so the requests only copy out a finished
// frame. A picture shown for several timeline frames is converted once. Memory is the ring's
// slots (a host frame and a reference to one decoded picture each), whatever the movie's length.
//
// Threads: Draw and Lend are called by one thread at a time. The slots of the frame drawn last
// and of the one before it are kept (of the last ones lent, as many as the caller holds); a
// request for an older frame answers Gone, and the caller starts over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;
struct MovieStream;

// Where the movie's picture lies in the host's frame, and how it is turned to be shown.
struct PictureFit {
    int width = 0;   // the picture as shown, inside the 720 x 480 frame
    int height = 0;
    int turn = 0;    // clockwise degrees the decoded picture is turned by: 0, 90, 180 or 270
};

class MoviePictureAhead {
public:
    enum class Result { Drawn, Failed, Gone };

    // Pictures for timeline frames `first` to `last` (and the last one after it), read from
    // `stream`, whose decoder is open; `workers` threads convert; up to `lent` pictures are
    // held lent at once.
    MoviePictureAhead(std::unique_ptr<MovieStream> stream, const PictureFit& fit, int64_t first, int64_t last,
                      int workers, int lent);
    ~MoviePictureAhead();
    MoviePictureAhead(const MoviePictureAhead&) = delete;
    MoviePictureAhead& operator=(const MoviePictureAhead&) = delete;

    // Frame `frame` into `bgrx` (bottom row first). Failed with `error` set when the movie
    // could not be read up to it; Gone when the frame lies before the frames still held.
    Result Draw(int64_t frame, uint8_t* bgrx, std::string* error);
    // The same, the slot's own frame lent in `*bgrx` instead of a copy: valid until `held`
    // later frames have been asked for (at most `lent` of the constructor).
    Result Lend(int64_t frame, int held, const uint8_t** bgrx, std::string* error);

private:
    enum class State { Free, Pending, Converting, Ready };
    struct Slot {
        State state = State::Free;
        int64_t sequence = -1;  // the order the pictures were picked in
        int64_t firstFrame = 0;  // the timeline frames that show this picture
        int64_t lastFrame = -1;
        AVFrame* picture = nullptr;  // the decoded picture, until converted
        std::vector<uint8_t> bgrx;   // the host's frame, bars included
    };

    void Pick();
    bool DecodeAhead(AVFrame* into, double* seconds, std::string* error);
    int TakeFreeSlot(std::unique_lock<std::mutex>& guard);
    void Convert();
    // The slot that shows `frame`, once converted; the slots of frames `held` and more before
    // it are let go.
    Result ReadySlot(int64_t frame, int held, const Slot** slot, std::string* error);

    const std::unique_ptr<MovieStream> stream_;
    const PictureFit fit_;
    const int64_t first_;
    const int64_t last_;
    const int lent_;

    std::mutex lock_;
    std::condition_variable pickerWake_;
    std::condition_variable workerWake_;
    std::condition_variable drawerWake_;
    std::vector<Slot> slots_;
    int64_t picked_ = 0;        // timeline frames before this have their picture picked
    int64_t sequence_ = 0;      // the next picture's sequence number
    bool pickDone_ = false;     // no more frames will be picked
    int64_t failedAt_ = -1;     // the frame whose picture could not be had
    std::string error_;
    int64_t keepFrom_ = 0;      // slots of frames before this may be reused
    bool stop_ = false;
    std::thread picker_;
    std::vector<std::thread> workers_;
};
