// Speed of the DV encoder core, next to ffmpeg doing the same work (bench/dv_encoder_bench.sh).
//
//   dv_encoder_bench sweep RAW [SUBMISSIONS]   every thread split on frames held in memory
//   dv_encoder_bench encode RAW OUT [WORKERS SLICES DEPTH]
//                                              RAW through the pipeline from one reused buffer
//                                              (as the upstream filter delivers), DV to OUT
//
// RAW is packed 720 x 480 BGR24, top row first (ffmpeg -pix_fmt bgr24 -f rawvideo).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/dv_facts.h"
#include "platform/media/dvenc/dv_encode_pipeline.h"
#include "platform/media/dvenc/dv_frame_encoder.h"
#include "platform/media/dvenc/dv_thread_plan.h"

using dvmedia::DvEncodePipeline;
using dvmedia::DvFrameEncoder;
using dvmedia::DvThreadPlan;
using dvmedia::RgbLayout;
using dvmedia::RgbPicture;

namespace {

constexpr size_t kRgbFrameBytes = dv::kRgb24FrameBytes;
constexpr int kHeldFrames = 30;  // distinct frames kept in memory for the sweep

struct FileCloser { void operator()(FILE* f) const { std::fclose(f); } };
using File = std::unique_ptr<FILE, FileCloser>;

RgbPicture PictureAt(const uint8_t* data) {
    return RgbPicture{data, dv::kNtsc.width, dv::kNtsc.height, dv::kNtsc.width * 3, false,
                      RgbLayout::Rgb24};
}

std::vector<uint8_t> LoadFrames(const char* path, int maxFrames) {
    std::vector<uint8_t> frames;
    File file(std::fopen(path, "rb"));
    if (!file) return frames;
    frames.resize(kRgbFrameBytes * maxFrames);
    const size_t got = std::fread(frames.data(), kRgbFrameBytes, maxFrames, file.get());
    frames.resize(got * kRgbFrameBytes);
    return frames;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double SingleEncoderFps(const std::vector<uint8_t>& frames, int sliceThreads, int submissions) {
    std::unique_ptr<DvFrameEncoder> encoder;
    if (DvFrameEncoder::Create(&encoder, sliceThreads) < 0) return 0;
    std::vector<uint8_t> dv(dv::kNtsc.bytesPerFrame);
    const int held = static_cast<int>(frames.size() / kRgbFrameBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < submissions; ++i) {
        if (encoder->Encode(PictureAt(&frames[(i % held) * kRgbFrameBytes]), dv.data(), dv.size()) < 0) return 0;
    }
    return submissions / Seconds(start);
}

double PipelineFps(const std::vector<uint8_t>& frames, const DvThreadPlan& plan, int submissions) {
    uint64_t expected = 0;
    bool inOrder = true;
    auto sink = [&](uint64_t tag, const uint8_t*, size_t) {
        inOrder = inOrder && tag == expected++;
        return 0;
    };
    std::unique_ptr<DvEncodePipeline> pipeline;
    if (DvEncodePipeline::Create(&pipeline, sink, plan) < 0) return 0;
    const int held = static_cast<int>(frames.size() / kRgbFrameBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < submissions; ++i) {
        if (pipeline->Submit(PictureAt(&frames[(i % held) * kRgbFrameBytes]), i) < 0) return 0;
    }
    if (pipeline->Drain() < 0 || !inOrder) return 0;
    return submissions / Seconds(start);
}

int Sweep(const char* rawPath, int submissions) {
    const std::vector<uint8_t> frames = LoadFrames(rawPath, kHeldFrames);
    if (frames.empty()) {
        std::fprintf(stderr, "dv_encoder_bench: cannot read frames from %s\n", rawPath);
        return 1;
    }
    const int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("hardware threads: %d, %d submissions of %zu distinct frames\n", hw, submissions,
                frames.size() / kRgbFrameBytes);
    std::printf("\nDvFrameEncoder alone\n%8s %10s\n", "slices", "fps");
    for (int slices : {1, 2, 4, 8, hw}) {
        std::printf("%8d %10.1f\n", slices, SingleEncoderFps(frames, slices, submissions / 3));
    }
    std::printf("\nDvEncodePipeline\n%8s %8s %8s %10s\n", "workers", "slices", "depth", "fps");
    const DvThreadPlan chosen = DvThreadPlan::ForThisMachine();
    std::vector<DvThreadPlan> plans;
    for (int workers : {1, 2, 4, 8, hw / 2, hw - 1, hw, hw + hw / 2}) {
        if (workers < 1) continue;
        for (int slices : {1, 2, 4}) {
            if (workers * slices > 2 * hw) continue;
            plans.push_back({workers, slices, workers + 2});
        }
        plans.push_back(DvThreadPlan::ForWorkers(workers, hw));
    }
    plans.push_back(chosen);
    for (const DvThreadPlan& plan : plans) {
        std::printf("%8d %8d %8d %10.1f%s\n", plan.workers, plan.sliceThreads, plan.depth,
                    PipelineFps(frames, plan, submissions),
                    &plan == &plans.back() ? "   <- DvThreadPlan::ForThisMachine()" : "");
    }
    return 0;
}

// Reads one frame at a time into the same buffer and submits it, as the upstream filter's
// single buffer is refilled while earlier frames are still encoding.
int Encode(const char* rawPath, const char* outPath, const DvThreadPlan& plan) {
    File in(std::fopen(rawPath, "rb"));
    File out(std::fopen(outPath, "wb"));
    if (!in || !out) {
        std::fprintf(stderr, "dv_encoder_bench: cannot open %s or %s\n", rawPath, outPath);
        return 1;
    }
    auto sink = [&](uint64_t, const uint8_t* dv, size_t size) {
        return std::fwrite(dv, 1, size, out.get()) == size ? 0 : 1;
    };
    std::unique_ptr<DvEncodePipeline> pipeline;
    std::string why;
    if (DvEncodePipeline::Create(&pipeline, sink, plan, &why) < 0) {
        std::fprintf(stderr, "dv_encoder_bench: %s\n", why.c_str());
        return 1;
    }
    std::vector<uint8_t> buffer(kRgbFrameBytes);
    uint64_t tag = 0;
    while (std::fread(buffer.data(), 1, buffer.size(), in.get()) == buffer.size()) {
        if (pipeline->Submit(PictureAt(buffer.data()), tag++) < 0) break;
    }
    if (pipeline->Drain() < 0) {
        std::fprintf(stderr, "dv_encoder_bench: %s\n", pipeline->LastError().c_str());
        return 1;
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: dv_encoder_bench sweep RAW [SUBMISSIONS]\n"
                 "       dv_encoder_bench encode RAW OUT [WORKERS SLICES DEPTH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    if (mode == "sweep") return Sweep(argv[2], argc > 3 ? std::atoi(argv[3]) : 300);
    if (mode == "encode" && argc >= 4) {
        DvThreadPlan plan = DvThreadPlan::ForThisMachine();
        if (argc >= 7) plan = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
        return Encode(argv[2], argv[3], plan);
    }
    return Usage();
}
