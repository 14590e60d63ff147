/*
 * Assembles an export graph around a test source, feeds it generated pictures and sound, and takes
 * it apart again. MakeMedia and Build must both come before Push, which reads the buffers of the
 * first and sends them through the source made by the second. Pausing and running are left to the
 * test. PushedPictures and PushedSound join the same buffers into what the output is compared
 * with.
 */
#include "tests/media/export_graph_fixture.h"

#include "common/dv_facts.h"
#include "tests/support/peer_media.h"

namespace mediatest {

void ExportGraphTest::SetUp() {
    ASSERT_TRUE(!dir_.Path().empty());
    const std::string missing = dvmedia::avitest::MissingTools();
    if (!missing.empty()) DV_NEEDS_PEER_TOOL(missing);
    platform_ = std::make_unique<TestPlatform>(dir_.Path());
    graph_ = std::make_unique<TestGraph>();
    ASSERT_TRUE(graph_->ok());
}

void ExportGraphTest::TearDown() {
    if (graph_) graph_->Stop();
    // The graph is stopped before its filters are let go, and the platform, created first, goes
    // last.
    encoder_ = mux_ = writer_ = ComPtr<IBaseFilter>();
    sourceFilter_ = ComPtr<IBaseFilter>();
    source_ = nullptr;
    graph_.reset();
    platform_.reset();
}

void ExportGraphTest::MakeMedia(int count, int bits, bool bottomUp) {
    std::string error;
    pictures_ = MakeSourcePictures(count, dir_.Path(), &error);
    ASSERT_EQ(pictures_.size(), static_cast<size_t>(count)) << error;
    dibs_.clear();
    for (const Bytes& p : pictures_) dibs_.push_back(ToDib(p, bits, bottomUp));
    sound_ = dvmedia::avitest::MakePcmBlocks(count, 2024);
}

void ExportGraphTest::Build(const std::string& outPath, int bits, bool bottomUp, bool intelligent,
                            bool sourceTakesAnyRgb) {
    // Rows are padded to whole 32-bit words: at 24 bits, (17280 + 31) / 32 * 4 = 2160 bytes a row,
    // 1036800 a frame; at 32 bits, 2880 and 1382400.
    const long frameBytes = static_cast<long>((720 * bits + 31) / 32 * 4 * 480);
    // The order of these pins matters: Push and the connections below take output 0 as video and 1
    // as sound.
    source_ = CTestSource::Create({{u"Video Out", RgbVideoType(bits, bottomUp), frameBytes, sourceTakesAnyRgb},
                                   {u"Audio Out", PcmType32k(), 8192}});
    ASSERT_NE(source_, nullptr);
    sourceFilter_ = ComPtr<IBaseFilter>(source_->AsFilter());
    ASSERT_SUCCEEDED(graph_->AddFilter(sourceFilter_.Get(), u"source"));
    encoder_ = graph_->Add(CLSID_DVVideoEnc, u"encoder");
    mux_ = graph_->Add(CLSID_AviDest, u"mux");
    ASSERT_TRUE(encoder_ && mux_);
    ComPtr<IBaseFilter> writer;
    ASSERT_SUCCEEDED(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                              writer.PutVoid()));
    ASSERT_SUCCEEDED(SetOutputFile(writer.Get(), outPath));
    ASSERT_SUCCEEDED(graph_->AddFilter(writer.Get(), u"writer"));
    writer_ = writer;

    ComPtr<IPin> video = PinOf(sourceFilter_.Get(), PINDIR_OUTPUT, 0);
    ComPtr<IPin> encoderIn = PinOf(encoder_.Get(), PINDIR_INPUT);
    // An intelligent connection lets the graph put converting filters in between; a direct one
    // fails unless the two pins agree on a type themselves.
    ASSERT_SUCCEEDED(intelligent ? graph_->Connect(video.Get(), encoderIn.Get())
                                         : graph_->ConnectDirect(video.Get(), encoderIn.Get()));
    ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(encoder_.Get(), PINDIR_OUTPUT).Get(),
                                                   PinOf(mux_.Get(), PINDIR_INPUT).Get()));
    ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(sourceFilter_.Get(), PINDIR_OUTPUT, 1).Get(),
                                                   PinNamed(mux_.Get(), u"Input 02").Get()));
    ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(mux_.Get(), PINDIR_OUTPUT).Get(),
                                                   PinOf(writer_.Get(), PINDIR_INPUT).Get()));
}

HRESULT ExportGraphTest::Push(int count) {
    const REFERENCE_TIME frame = dv::kNtsc.avgTimePerFrame;
    for (int k = 0; k < count; ++k) {
        // Only the content wraps, not the time: with 4 pictures made, k = 6 sends picture 2
        // stamped 6 to 7 frames.
        const Bytes& picture = dibs_[k % dibs_.size()];
        const Bytes& sound = sound_[k % sound_.size()];
        HRESULT hr = source_->Out(0)->Push(picture.data(), picture.size(), k * frame, (k + 1) * frame);
        if (FAILED(hr)) return hr;
        hr = source_->Out(1)->Push(sound.data(), sound.size(), k * frame, (k + 1) * frame);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void ExportGraphTest::EndSourceStreams() {
    source_->Out(0)->End();
    source_->Out(1)->End();
}

// Does not wrap as Push does, so count may not exceed the media made.
Bytes ExportGraphTest::PushedSound(int count) const {
    Bytes all;
    for (int k = 0; k < count; ++k) all.insert(all.end(), sound_[k].begin(), sound_[k].end());
    return all;
}

// Joins the top-down originals, not the DIBs, so the result compares directly with decoded video
// whatever layout was pushed.
Bytes ExportGraphTest::PushedPictures(int count) const {
    Bytes all;
    for (int k = 0; k < count; ++k) all.insert(all.end(), pictures_[k].begin(), pictures_[k].end());
    return all;
}

}  // namespace mediatest
