// The export's rendering ahead: frames come in order with their pictures, drawn into the ring
// or lent by the source; a lent picture is never let go while the compiler may still read it.
#include "tools/dvhost/export/render_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kPictureBytes = size_t(kHostRowBytes) * kPictureHeight;

void Stamp(uint8_t* bgrx, int64_t frame) {
    std::memset(bgrx, int(frame & 0x7F), kPictureBytes);
    std::memcpy(bgrx, &frame, sizeof frame);
}

int64_t StampOf(const uint8_t* bgrx) {
    int64_t frame;
    std::memcpy(&frame, bgrx, sizeof frame);
    return bgrx[kPictureBytes - 1] == uint8_t(frame & 0x7F) ? frame : -1;
}

// Lends from a ring of exactly as many pictures as the caller says it holds: the oldest is
// written over as soon as the caller allows it, so a caller holding one more shows it.
class RingLender : public PictureSource {
public:
    explicit RingLender(bool lends) : lends_(lends), ring_(kMostLentPictures, std::vector<uint8_t>(kPictureBytes)) {}
    bool Render(int64_t frame, uint8_t* bgrx) override {
        Stamp(bgrx, frame);
        return true;
    }
    const uint8_t* Lend(int64_t frame, int held) override {
        if (!lends_ || held < 1 || held > kMostLentPictures) return nullptr;
        uint8_t* picture = ring_[size_t(frame % held)].data();
        Stamp(picture, frame);
        return picture;
    }
    std::string Describe() const override { return "stamped frames"; }
    bool Owns(const uint8_t* p) const {
        for (const auto& picture : ring_) {
            if (p == picture.data()) return true;
        }
        return false;
    }

private:
    const bool lends_;
    std::vector<std::vector<uint8_t>> ring_;
};

class Silence : public SoundSource {
public:
    bool Render(int64_t, int16_t* stereo, int32_t sampleFrames) override {
        std::memset(stereo, 0, size_t(sampleFrames) * 4);
        return true;
    }
    std::string Describe() const override { return "silence"; }
};

int32_t TenSamples(int64_t) { return 10; }

TEST(RenderAhead, EveryFrameHoldsItsPictureWhileTakenWhetherLentOrDrawn) {
    for (bool lends : {true, false}) {
        SCOPED_TRACE(lends ? "lent" : "drawn");
        RingLender picture(lends);
        Silence sound;
        RenderAhead ahead(&picture, &sound, 0, 40, &TenSamples);
        for (int64_t k = 0; k < 40; ++k) {
            const RenderAhead::Frame* frame = ahead.Take(k);
            ASSERT_NE(frame, nullptr) << k;
            ASSERT_TRUE(frame->ok) << k;
            EXPECT_EQ(picture.Owns(frame->pixels), lends) << k;
            EXPECT_EQ(StampOf(frame->pixels), k);
            // The renderer goes on as far ahead as the ring lets it; what is taken stays.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(StampOf(frame->pixels), k) << "the picture of a frame taken was let go";
        }
    }
}

}  // namespace
