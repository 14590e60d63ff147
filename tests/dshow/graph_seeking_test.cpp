// Seeking and positioning requests the graph passes to its filters.
#include "tests/dshow/graph_test_fixture.h"

namespace dshowtest {
namespace {


// Both tests query the graph for its seeking interfaces and check whether requests reach a filter.
// Without a filter that can seek, the duration is unavailable, yet the graph still answers for the
// time format itself.
TEST_F(GraphTest, SeekingWithoutASeekableFilterIsNotAvailable) {
    ComPtr<TestFilter> source = Add(SourceConfig("source", 0));
    ComPtr<IMediaSeeking> seeking = graph_.Query<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_TRUE(seeking);
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL);
    GUID format;
    ASSERT_EQ(seeking->GetTimeFormat(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
}

// IMediaSeeking counts 100-nanosecond units and IMediaPosition counts seconds, and both act on the
// same position. The duration 50000000 / 10000000 reads as 5.0, and setting 1.5 seconds reads back
// as 15000000 units.
TEST_F(GraphTest, SeekingReachesTheFilterThatCanSeek) {
    TestFilterConfig config = SourceConfig("source", 0);
    config.durationUnits = 50000000;  // five seconds
    ComPtr<TestFilter> source = Add(config);
    ComPtr<TestFilter> renderer = Add(RendererConfig("renderer"));
    ASSERT_EQ(Link(source.Get(), renderer.Get()), S_OK);

    ComPtr<IMediaSeeking> seeking = graph_.Query<IMediaSeeking>(IID_IMediaSeeking);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 50000000);
    DWORD caps = 0;
    ASSERT_EQ(seeking->GetCapabilities(&caps), S_OK);
    EXPECT_TRUE(caps & AM_SEEKING_CanSeekAbsolute);

    ComPtr<IMediaPosition> position = graph_.Query<IMediaPosition>(IID_IMediaPosition);
    ASSERT_TRUE(position);
    REFTIME seconds = 0;
    ASSERT_EQ(position->get_Duration(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, 5.0);
    ASSERT_EQ(position->put_CurrentPosition(1.5), S_OK);
    LONGLONG current = 0;
    ASSERT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, 15000000);
    LONG canSeek = 0;
    ASSERT_EQ(position->CanSeekForward(&canSeek), S_OK);
    // Automation booleans use -1 for true and 0 for false, so a comparison with 1 would fail.
    EXPECT_EQ(canSeek, -1);
    ASSERT_EQ(position->CanSeekBackward(&canSeek), S_OK);
    EXPECT_EQ(canSeek, 0);

    // Six seconds lies past the five-second duration, so the filter rejects it.
    LONGLONG beyond = 60000000;
    EXPECT_EQ(seeking->SetPositions(&beyond, AM_SEEKING_AbsolutePositioning, nullptr,
                                    AM_SEEKING_NoPositioning),
              E_INVALIDARG)
        << "the filter's refusal comes back";
}

}  // namespace
}  // namespace dshowtest
