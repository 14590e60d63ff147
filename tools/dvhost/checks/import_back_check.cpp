/*
 * Imports an exported file through the plug-in and measures how far its pictures and sound differ
 * from a fresh rendering of the same timeline. ImportBack opens a session, compares pictures frame
 * by frame, then the sound as one block, and leaves the measurements in ImportBackCheck. Ok turns
 * them into a verdict and ToJson reports both.
 */
#include "tools/dvhost/checks/import_back_check.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tools/dvhost/import/import_session.h"

namespace {

// 25 dB is a root mean square error of about 14 levels out of 255.
constexpr double kPictureFloorDb = 25.0;

// PSNR of an imported 720 x 480 host picture against the rendered one (both bottom-up BGRX).
double Psnr(const std::vector<uint8_t>& imported, const std::vector<uint8_t>& rendered) {
    double squares = 0;
    size_t samples = 0;
    for (size_t i = 0; i < rendered.size(); ++i) {
        // The fourth byte of each BGRX pixel carries no colour and would distort the mean.
        if (i % 4 == 3) continue;
        const double d = double(imported[i]) - double(rendered[i]);
        squares += d * d;
        ++samples;
    }
    // Equal pictures would divide by zero; a finite 99 keeps the mean finite too.
    if (squares == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

}  // namespace

bool ImportBackCheck::Ok() const {
    // framesCompared must be above 0, or a run that compared nothing would show no misplaced
    // frame. The length test covers sound that the sample loop did not reach.
    return ran && failure.empty() && framesCompared > 0 && framesOutOfPlace == 0 && worstPsnr >= kPictureFloorDb &&
           soundBytes == soundBytesRendered && soundBytesDiffering == 0;
}

JsonValue ImportBackCheck::ToJson() const {
    JsonValue j = JsonValue::Object();
    j.Set("ok", Ok());
    if (!failure.empty()) j.Set("error", failure);
    j.Set("openAnswer", openAnswer);
    j.Set("describedFrames", describedFrames);
    j.Set("describedRate", describedRate);
    j.Set("framesCompared", framesCompared);
    j.Set("meanPsnr", meanPsnr);
    j.Set("worstPsnr", worstPsnr);
    j.Set("worstFrame", worstFrame);
    j.Set("framesOutOfPlace", framesOutOfPlace);
    j.Set("soundBytes", soundBytes);
    j.Set("soundBytesRendered", soundBytesRendered);
    j.Set("soundBytesDiffering", soundBytesDiffering);
    j.Set("maxSampleDifference", maxSampleDifference);
    return j;
}

ImportBackCheck ImportBack(const std::string& pluginFolder, const std::string& path, int32_t frames,
                           PictureSource* picture, SoundSource* sound) {
    ImportBackCheck c;
    c.ran = true;
    ImportSession session;
    std::string error;
    const bool opened = session.Open(pluginFolder, path, &error);
    // Taken before the failure test so that a refused file reports its answer too.
    c.openAnswer = session.OpenAnswer();
    if (!opened) {
        c.failure = error;
        return c;
    }
    c.describedFrames = session.Facts().FrameCount();
    c.describedRate = session.Facts().audioRate;

    std::vector<uint8_t> imported, rendered(size_t(kHostRowBytes) * kPictureHeight), neighbour(rendered.size());
    double psnrSum = 0;
    // A start above any real value lets the first frame set the worst one; with no frames it is
    // put back to 0 below, which fails the floor.
    c.worstPsnr = 1e9;
    for (int32_t k = 0; k < frames && k < c.describedFrames; ++k) {
        if (!picture->Render(k, rendered.data())) break;
        session.Frame(k, kPictureWidth, kPictureHeight, &imported);
        const double psnr = Psnr(imported, rendered);
        psnrSum += psnr;
        if (psnr < c.worstPsnr) {
            c.worstPsnr = psnr;
            c.worstFrame = k;
        }
        // A neighbour must match strictly better, so a still scene, where both score the same, is
        // not counted. The break counts a frame once at most. The picture source is asked for
        // frames out of order here: k, k - 1, k + 1.
        for (int32_t other : {k - 1, k + 1}) {
            if (other < 0 || other >= frames || !picture->Render(other, neighbour.data())) continue;
            if (Psnr(imported, neighbour) > psnr) {
                ++c.framesOutOfPlace;
                break;
            }
        }
        ++c.framesCompared;
    }
    if (c.framesCompared > 0) c.meanPsnr = psnrSum / c.framesCompared;
    else c.worstPsnr = 0;

    // The rendered sound, frame by frame as the export asked for it.
    std::vector<int16_t> tone;
    for (int32_t k = 0; k < frames; ++k) {
        // The sample count is asked for per frame because it can vary; each sample is a left and
        // right pair.
        const int32_t n = dv::AudioSamplesInFrame(k, kTimelineSampleRate);
        std::vector<int16_t> block(size_t(n) * 2);
        sound->Render(k, block.data(), n);
        tone.insert(tone.end(), block.begin(), block.end());
    }
    c.soundBytesRendered = int64_t(tone.size()) * 2;
    std::vector<uint8_t> bytes;
    session.Sound(0, uint32_t(c.soundBytesRendered), &bytes);
    c.soundBytes = int64_t(bytes.size());
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
    // Only the stretch both sides have is compared. A differing 16-bit value adds 2 bytes, even if
    // just one of its bytes differs.
    for (size_t i = 0; i < bytes.size() / 2 && i < tone.size(); ++i) {
        const int diff = std::abs(int(samples[i]) - int(tone[i]));
        if (diff != 0) c.soundBytesDiffering += 2;
        if (diff > c.maxSampleDifference) c.maxSampleDifference = diff;
    }
    return c;
}
