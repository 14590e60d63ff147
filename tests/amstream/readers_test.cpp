// The demuxing readers under the media streams: a run of consecutive frames reads and decodes
// each frame once, a repeated frame is not decoded again, and sound read in order is read
// from the file once. The video reader that draws ahead gives what the plain one gives, for
// any order of requests, with any number of lanes, and decodes each frame of a run once.
#include <mmstream.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ddraw.h>

#include "common/com_ptr.h"
#include "tests/amstream/media_files.h"
#include "tests/amstream/rgb_surface.h"
#include "platform/amstream/dv_video_reader.h"
#include "platform/amstream/pcm_audio_reader.h"
#include "platform/amstream/video_read_ahead.h"
#include "platform/ddraw/surface_pixels.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace amstreamtest {
namespace {

using dvamstream::DvVideoReader;
using dvamstream::PcmAudioReader;
using dvamstream::PictureTarget;
using dvamstream::VideoReadAhead;

TEST(DvVideoReader, ConsecutiveFramesAreReadAndDecodedOnce) {
    ASSERT_EQ(MediaFilesProblem(), "");
    for (const MediaFile* file : {&Type2At48k(), &Type1At48k()}) {
        SCOPED_TRACE(file->name);
        std::unique_ptr<DvVideoReader> reader;
        ASSERT_EQ(DvVideoReader::Open(file->path, &reader), S_OK);
        std::vector<BYTE> pixels(kFrameBytes);
        const PictureTarget target{pixels.data(), 2160, 720, 480, 3};
        for (int k = 0; k < 20; ++k) ASSERT_EQ(reader->DrawFrame(k, target), S_OK) << k;
        EXPECT_EQ(reader->PacketsRead(), 20);
        EXPECT_EQ(reader->FramesDecoded(), 20);
        // The same frame again is drawn from the decoded picture.
        ASSERT_EQ(reader->DrawFrame(19, target), S_OK);
        EXPECT_EQ(reader->FramesDecoded(), 20);
        EXPECT_EQ(reader->PacketsRead(), 20);
        // A jump seeks straight to its frame: every DV frame is a key frame.
        ASSERT_EQ(reader->DrawFrame(7, target), S_OK);
        EXPECT_EQ(reader->FramesDecoded(), 21);
        EXPECT_EQ(reader->PacketsRead(), 21);
        EXPECT_EQ(reader->DrawFrame(file->frames, target), MS_S_ENDOFSTREAM);
    }
}

long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An INFO list before the pictures whose one tag claims 2 GB the file does not hold (as a
// damaged or hostile file may): the demuxer would take that much memory, zeroed, before the
// read came up short. The file opens with its pictures, in the memory a DV file needs.
TEST(DvVideoReader, AHeaderChunkClaimingGigabytesCostsNoMemory) {
    ASSERT_EQ(MediaFilesProblem(), "");
    std::ifstream in(Type2At48k().path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t movi = bytes.find("movi");
    ASSERT_NE(movi, std::string::npos);
    const char info[] = "LIST\xF0\xFF\xFF\xFFINFOISFT\x00\x00\x00\x78";
    bytes.insert(movi - 8, info, sizeof info - 1);
    dvtest::TempDir dir;
    const std::string path = dir.File("info.avi");
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    const long before = PeakResidentKb();
    std::unique_ptr<DvVideoReader> reader;
    ASSERT_EQ(DvVideoReader::Open(path, &reader), S_OK);
    std::vector<BYTE> pixels(kFrameBytes);
    EXPECT_EQ(reader->DrawFrame(0, {pixels.data(), 2160, 720, 480, 3}), S_OK);
    EXPECT_LT(PeakResidentKb() - before, 256 * 1024) << "kB more at its peak";
}

// A target of 720 x 480 at `bytesPerPixel`, its rows padded, so that a copy that ignores the
// pitch shows.
struct PaddedPicture {
    explicit PaddedPicture(int bytesPerPixel)
        : pitch(720 * bytesPerPixel + 16), pixels(size_t(pitch) * 480, 0xA5),
          target{pixels.data(), pitch, 720, 480, bytesPerPixel} {}
    LONG pitch;
    std::vector<BYTE> pixels;
    PictureTarget target;
};

std::unique_ptr<DvVideoReader> OpenReader(const std::string& path) {
    std::unique_ptr<DvVideoReader> reader;
    EXPECT_EQ(DvVideoReader::Open(path, &reader), S_OK);
    return reader;
}

TEST(VideoReadAhead, GivesWhatThePlainReaderGivesInAnyOrder) {
    ASSERT_EQ(MediaFilesProblem(), "");
    const MediaFile& file = Type2At48k();
    struct Request {
        int64_t frame;
        int bytesPerPixel;
    };
    // A run past every lane, a repeat, a jump back and a run from there, a jump forward onto a
    // frame being drawn ahead and on from it, a change of format in a run, the last frame and
    // past it.
    const int last = file.frames - 1;
    std::vector<Request> requests;
    for (int k = 0; k <= 12; ++k) requests.push_back({k, 3});
    requests.push_back({12, 3});
    for (int k = 3; k <= 9; ++k) requests.push_back({k, 3});
    for (int k = 11; k <= 14; ++k) requests.push_back({k, 3});
    for (int k = 15; k <= 20; ++k) requests.push_back({k, 4});
    requests.push_back({21, 3});
    requests.push_back({last - 1, 3});
    requests.push_back({last, 3});
    requests.push_back({last + 1, 3});
    for (int lanes : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << lanes << " lanes");
        std::unique_ptr<DvVideoReader> plain = OpenReader(file.path);
        std::unique_ptr<DvVideoReader> inner = OpenReader(file.path);
        ASSERT_TRUE(plain && inner);
        VideoReadAhead ahead(std::move(inner), lanes);
        ASSERT_EQ(ahead.Lanes(), lanes);
        for (const Request& r : requests) {
            SCOPED_TRACE(testing::Message() << "frame " << r.frame << " at " << r.bytesPerPixel << " bytes");
            PaddedPicture expected(r.bytesPerPixel), got(r.bytesPerPixel);
            const HRESULT want = plain->DrawFrame(r.frame, expected.target);
            ASSERT_EQ(ahead.DrawFrame(r.frame, got.target), want);
            EXPECT_TRUE(got.pixels == expected.pixels);
        }
    }
}

// A new surface of the platform's, 720 x 480 at `bytesPerPixel`, as the importer makes one for
// each request.
ComPtr<IDirectDrawSurface> NewSurface(IDirectDraw* dd, int bytesPerPixel) {
    DDSURFACEDESC desc = RgbDesc(720, 480, DWORD(8 * bytesPerPixel));
    ComPtr<IDirectDrawSurface> surface;
    EXPECT_EQ(dd->CreateSurface(&desc, surface.Put(), nullptr), DD_OK);
    return surface;
}

std::vector<BYTE> SurfacePixels(IDirectDrawSurface* surface) {
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    if (surface->Lock(nullptr, &locked, 0, nullptr) != DD_OK) return {};
    const auto* from = static_cast<const BYTE*>(locked.lpSurface);
    std::vector<BYTE> pixels(from, from + size_t(locked.lPitch) * locked.dwHeight);
    surface->Unlock(nullptr);
    return pixels;
}

// A frame drawn ahead goes into a whole surface by exchange; what the surface then holds is
// what the plain reader draws, in any order of requests. A locked surface takes no exchange
// and the frame is then copied in as before.
TEST(VideoReadAhead, HandsOverWhatThePlainReaderGivesInAnyOrder) {
    ASSERT_EQ(MediaFilesProblem(), "");
    const MediaFile& file = Type2At48k();
    ComPtr<IDirectDraw> dd;
    ASSERT_EQ(DirectDrawCreate(nullptr, dd.Put(), nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    std::vector<int64_t> frames;
    for (int k = 0; k <= 12; ++k) frames.push_back(k);
    for (int64_t k : {12, 3, 4, 5, 9, 10, 11, 40, 41, 42, 43}) frames.push_back(k);
    for (int lanes : {1, 3}) {
        for (int bytesPerPixel : {3, 4}) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes, " << bytesPerPixel << " bytes a pixel");
            std::unique_ptr<DvVideoReader> plain = OpenReader(file.path);
            std::unique_ptr<DvVideoReader> inner = OpenReader(file.path);
            ASSERT_TRUE(plain && inner);
            VideoReadAhead ahead(std::move(inner), lanes);
            int handedOver = 0;
            for (int64_t k : frames) {
                SCOPED_TRACE(testing::Message() << "frame " << k);
                std::vector<BYTE> expected(size_t(720 * bytesPerPixel) * 480);
                ASSERT_EQ(plain->DrawFrame(k, {expected.data(), 720 * bytesPerPixel, 720, 480, bytesPerPixel}), S_OK);
                ComPtr<IDirectDrawSurface> surface = NewSurface(dd.Get(), bytesPerPixel);
                ComPtr<dvddraw::ISurfacePixels> exchange;
                ASSERT_EQ(surface->QueryInterface(dvddraw::IID_ISurfacePixels, exchange.PutVoid()), S_OK);
                // Frame 42, drawn ahead, meets a locked surface: the lock's memory stays the
                // caller's, and the frame is copied in.
                DDSURFACEDESC locked{};
                locked.dwSize = sizeof locked;
                if (k == 42) {
                    ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
                }
                const HRESULT hr = ahead.HandOverFrame(k, bytesPerPixel, exchange.Get());
                if (hr == S_OK) {
                    ++handedOver;
                } else {
                    ASSERT_EQ(hr, S_FALSE);
                    if (k != 42) {
                        ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
                    }
                    const PictureTarget target{static_cast<BYTE*>(locked.lpSurface), locked.lPitch, 720, 480,
                                               bytesPerPixel};
                    ASSERT_EQ(ahead.DrawFrame(k, target), S_OK);
                    surface->Unlock(nullptr);
                }
                EXPECT_TRUE(SurfacePixels(surface.Get()) == expected);
            }
            // A run is drawn ahead from its second frame on: 1 to 12, 5, 11 and 43 (42 locked).
            EXPECT_EQ(handedOver, 15);
        }
    }
}

// A run is drawn by the lanes, each frame decoded once in all, N frames ahead of the requests;
// only the first request is the caller's reader's. Each lane reads on through the packets of
// the others' frames rather than seek.
TEST(VideoReadAhead, ARunDecodesEachFrameOnceAndDrawsNFramesAhead) {
    ASSERT_EQ(MediaFilesProblem(), "");
    for (const MediaFile* file : {&Type2At48k(), &Type1At48k()}) {
        SCOPED_TRACE(file->name);
        for (int lanes : {1, 3}) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes");
            std::unique_ptr<DvVideoReader> inner = OpenReader(file->path);
            ASSERT_TRUE(inner);
            VideoReadAhead ahead(std::move(inner), lanes);
            PaddedPicture picture(3);
            for (int k = 0; k < 20; ++k) ASSERT_EQ(ahead.DrawFrame(k, picture.target), S_OK) << k;
            EXPECT_EQ(ahead.Settled().FramesDecoded(), 1);
            EXPECT_EQ(ahead.Settled().PacketsRead(), 1);
            // Frames 20 to 19 + N have been drawn ahead; nothing was decoded twice.
            EXPECT_EQ(ahead.LaneFramesDecoded(), 19 + lanes);
            EXPECT_LE(ahead.LanePacketsRead(), int64_t(lanes) * (20 + lanes));
            ASSERT_EQ(ahead.DrawFrame(20, picture.target), S_OK);
            EXPECT_EQ(ahead.LaneFramesDecoded(), 20 + lanes);
            // The whole run to the end draws nothing past the last frame.
            for (int k = 21; k < file->frames; ++k) ASSERT_EQ(ahead.DrawFrame(k, picture.target), S_OK) << k;
            EXPECT_EQ(ahead.Settled().FramesDecoded() + ahead.LaneFramesDecoded(), file->frames);
            EXPECT_EQ(ahead.DrawFrame(file->frames, picture.target), MS_S_ENDOFSTREAM);
            // A jump is the caller's reader's again.
            ASSERT_EQ(ahead.DrawFrame(5, picture.target), S_OK);
            EXPECT_EQ(ahead.Settled().FramesDecoded(), 2);
        }
    }
}

TEST(VideoReadAhead, EndsWhileDrawingAhead) {
    ASSERT_EQ(MediaFilesProblem(), "");
    for (int run = 0; run < 10; ++run) {
        std::unique_ptr<DvVideoReader> inner = OpenReader(Type2At48k().path);
        ASSERT_TRUE(inner);
        auto ahead = std::make_unique<VideoReadAhead>(std::move(inner), 1 + run % 4);
        PaddedPicture picture(4);
        ASSERT_EQ(ahead->DrawFrame(0, picture.target), S_OK);
        ASSERT_EQ(ahead->DrawFrame(1, picture.target), S_OK);
        ahead.reset();  // frames 2 on are being drawn, into buffers the reader owns
    }
}

int AudioPackets(const std::string& path) {
    dvtest::CommandResult probe = dvtest::RunCommand(
        "ffprobe -v error -count_packets -select_streams a -show_entries stream=nb_read_packets -of csv=p=0 " +
        dvtest::ShellQuote(path));
    return probe.exitCode == 0 ? std::atoi(probe.out.c_str()) : -1;
}

TEST(PcmAudioReader, SoundReadInOrderIsReadOnce) {
    ASSERT_EQ(MediaFilesProblem(), "");
    for (const MediaFile* file : {&Type2At48k(), &Type2At32k(), &Type1At48k()}) {
        SCOPED_TRACE(file->name);
        std::unique_ptr<PcmAudioReader> reader;
        ASSERT_EQ(PcmAudioReader::Open(file->path, &reader), S_OK);
        const size_t chunk = reader->Format().nAvgBytesPerSec / 5;
        std::vector<BYTE> buffer(chunk);
        std::string sound;
        int64_t sample = 0;
        while (true) {
            size_t copied = 0;
            HRESULT hr = reader->Read(sample, buffer.data(), buffer.size(), &copied);
            if (hr == MS_S_ENDOFSTREAM) break;
            ASSERT_EQ(hr, S_OK);
            sound.append(reinterpret_cast<const char*>(buffer.data()), copied);
            sample += static_cast<int64_t>(copied / 4);
        }
        EXPECT_TRUE(sound == file->sound);
        EXPECT_EQ(reader->PacketsRead(), AudioPackets(file->path));
        EXPECT_EQ(reader->SampleCount(), int64_t(file->sound.size() / 4));
    }
}

}  // namespace
}  // namespace amstreamtest
