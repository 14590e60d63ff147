// The built-in timeline's picture: 75% colour bars over a grey ramp, a disc moving across
// them and the frame number drawn large, so each frame of an export can be told apart.
#pragma once

#include <vector>

#include "tools/dvhost/timeline/timeline_sources.h"

class TestPatternPicture : public PictureSource {
public:
    TestPatternPicture();
    bool Render(int64_t frame, uint8_t* bgrx) override;
    std::string Describe() const override { return "built-in test pattern"; }

private:
    void DrawDisc(int64_t frame, uint8_t* bgrx) const;
    void DrawFrameNumber(int64_t frame, uint8_t* bgrx) const;

    std::vector<uint8_t> background_;  // bottom-up, as the host frame
};
