// The export's graph, built by hand from the platform's filters: a test source pushing RGB
// frames and PCM blocks -> DV video encoder -> AVI multiplexer <- (sound) ; -> file writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/media/avi_test_support.h"
#include "tests/media/hresult_assertions.h"
#include "tests/media/media_test_graph.h"
#include "tests/media/test_source_filter.h"

namespace mediatest {

class ExportGraphTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Source (video of `bits` per pixel, orientation), encoder, multiplexer and writer, all
    // connected; the source's video goes straight to the encoder unless `intelligent`.
    void Build(const std::string& outPath, int bits = 24, bool bottomUp = true, bool intelligent = false,
               bool sourceTakesAnyRgb = false);
    // Pictures k and sound k for k in [0, count), video first, as the export pushes them
    // (beyond the media made, it starts over). Stops at the first push that fails and
    // returns its result.
    HRESULT Push(int count);
    void EndSourceStreams();
    // Makes `count` pictures and the matching sound (and the DIBs for the source format).
    void MakeMedia(int count, int bits = 24, bool bottomUp = true);
    Bytes PushedSound(int count) const;
    Bytes PushedPictures(int count) const;

    dvtest::TempDir dir_;
    std::unique_ptr<TestPlatform> platform_;
    std::unique_ptr<TestGraph> graph_;
    ComPtr<IBaseFilter> sourceFilter_;
    CTestSource* source_ = nullptr;   // owned through sourceFilter_
    ComPtr<IBaseFilter> encoder_, mux_, writer_;
    std::vector<Bytes> pictures_;      // top-down bgr24, as ffmpeg decodes
    std::vector<Bytes> dibs_;          // what the source pushes
    std::vector<Bytes> sound_;
};

}  // namespace mediatest
