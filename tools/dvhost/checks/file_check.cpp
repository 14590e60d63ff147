/*
 * Reads an exported AVI back and compares its streams, sizes, sound length and header frame count
 * with the request, and turns the outcome into JSON. CheckExportedFile first gets a summary from
 * the AVI reader; without one it stops there. With one, each mismatch adds a line to problems and
 * checking goes on, so one run can report several. The optional ffprobe pass then holds the same
 * expected frame count against what ffprobe decodes. ToJson renders the filled FileCheck.
 */
#include "tools/dvhost/checks/file_check.h"

#include <cstdlib>

#include "common/dv_facts.h"

namespace {

// Records a failed condition and returns, so callers must still guard against the null pointer
// they have just reported.
void Expect(FileCheck* check, bool condition, const std::string& problem) {
    if (!condition) check->problems.push_back(problem);
}

// Empty text becomes -1 so that a missing count cannot pass for 0 frames; text that does not start
// with a number reads as 0.
int64_t AsInt(const std::string& s) { return s.empty() ? -1 : std::atoll(s.c_str()); }

}  // namespace

FileCheck CheckExportedFile(const std::string& path, int64_t start, int64_t frames, bool useFfprobe) {
    FileCheck check;
    std::string error;
    check.readable = ReadAviSummary(path, &check.summary, &error);
    if (!check.readable) {
        check.problems.push_back("not a complete AVI file: " + error);
        return check;
    }
    const AviFileSummary& s = check.summary;
    const AviStreamSummary* video = s.FirstOfType("vids");
    const AviStreamSummary* audio = s.FirstOfType("auds");
    Expect(&check, video != nullptr, "no video stream");
    Expect(&check, audio != nullptr, "no sound stream");
    // With a negative count the video stream's own chunk count becomes the expectation, so its
    // chunk check holds by itself. The header, the sound and ffprobe are then measured against
    // that number, or against 0 when there is no video stream.
    const bool counted = frames >= 0;
    // An export cut short is held to the frames its own index lists.
    const int64_t expectedFrames = counted ? frames : (video ? video->chunks : 0);
    if (video) {
        Expect(&check, video->chunks == expectedFrames,
               "video frames: " + std::to_string(video->chunks) + ", expected " +
                   std::to_string(expectedFrames));
        Expect(&check, video->width == dv::kNtsc.width && video->height == dv::kNtsc.height,
               "picture size " + std::to_string(video->width) + " x " + std::to_string(video->height));
    }
    // The length is a difference of two running totals because an NTSC frame does not last a whole
    // number of samples: at 32000 Hz it is about 1067.73, and only 15 frames come out even, at
    // 16016. The number of samples in a run of frames can therefore depend on where it starts, and
    // multiplying a fixed count per frame would drift.
    if (audio) {
        // A cut-short file too holds the sound of exactly the frames it pictures.
        const int64_t soundBytes = (dv::AudioSamplesBefore(start + expectedFrames, dv::kExportSampleRate) -
                                    dv::AudioSamplesBefore(start, dv::kExportSampleRate)) *
                                   dv::kAudioBlockAlign;
        Expect(&check, audio->bytes == soundBytes,
               "sound bytes: " + std::to_string(audio->bytes) + ", expected " + std::to_string(soundBytes) +
                   " for " + std::to_string(expectedFrames) + " frames");
        Expect(&check, audio->sampleRate == dv::kExportSampleRate && audio->channels == 2 && audio->bitsPerSample == 16,
               "sound format " + std::to_string(audio->sampleRate) + " Hz, " +
                   std::to_string(audio->channels) + " channels, " +
                   std::to_string(audio->bitsPerSample) + " bits");
    }
    // In an OpenDML file the main header may count only the frames of the first RIFF chunk, so the
    // extended total wins whenever it is not 0.
    const uint32_t declared = s.odmlTotalFrames ? s.odmlTotalFrames : s.totalFrames;
    Expect(&check, int64_t(declared) == expectedFrames,
           "header frame count " + std::to_string(declared) + ", expected " +
               std::to_string(expectedFrames));

    if (!useFfprobe) return check;
    check.probe = ProbeWithFfprobe(path);
    // A missing ffprobe is no problem of the file: the check ends with the reader's findings
    // alone.
    if (!check.probe.available) return check;
    Expect(&check, check.probe.ok, check.probe.error);
    // After a failed run the streams are not looked at, so the one cause is not followed by
    // several problems that stem from it.
    if (!check.probe.ok) return check;
    const ProbedStream* pv = check.probe.FirstOfType("video");
    const ProbedStream* pa = check.probe.FirstOfType("audio");
    Expect(&check, pv && pv->Field("codec_name") == "dvvideo", "ffprobe finds no DV video");
    // The null test comes first in the condition and again in the message, which says "no" when
    // there is no video stream.
    Expect(&check, pv && AsInt(pv->Field("nb_read_frames")) == expectedFrames,
           "ffprobe decodes " + (pv ? pv->Field("nb_read_frames") : std::string("no")) +
               " video frames, expected " + std::to_string(expectedFrames));
    Expect(&check, pa && pa->Field("sample_rate") == std::to_string(dv::kExportSampleRate),
           "ffprobe finds no " + std::to_string(dv::kExportSampleRate) + " Hz sound");
    return check;
}

JsonValue FileCheck::ToJson() const {
    JsonValue j = JsonValue::Object();
    j.Set("ok", Ok());
    JsonValue problemList = JsonValue::Array();
    for (const std::string& p : problems) problemList.Push(p);
    j.Set("problems", std::move(problemList));
    // Without a readable file the summary holds nothing to report, so "reader" is left out and the
    // problems list tells why.
    if (readable) {
        JsonValue r = JsonValue::Object();
        r.Set("fileBytes", summary.fileSize);
        r.Set("riffChunks", summary.riffCount);
        r.Set("headerFrames", summary.totalFrames);
        r.Set("openDmlFrames", summary.odmlTotalFrames);
        r.Set("legacyIndex", summary.hasLegacyIndex);
        JsonValue streams = JsonValue::Array();
        for (const AviStreamSummary& st : summary.streams) {
            JsonValue sj = JsonValue::Object();
            sj.Set("type", st.type);
            sj.Set("handler", st.handler);
            sj.Set("chunks", st.chunks);
            sj.Set("bytes", st.bytes);
            if (st.type == "vids") {
                sj.Set("width", st.width);
                sj.Set("height", st.height);
            } else if (st.type == "auds") {
                sj.Set("sampleRate", st.sampleRate);
                sj.Set("channels", int(st.channels));
                sj.Set("bitsPerSample", int(st.bitsPerSample));
            }
            streams.Push(std::move(sj));
        }
        r.Set("streams", std::move(streams));
        j.Set("reader", std::move(r));
    }
    // The "ffprobe" object is missing both when the probe was not asked for and when the program
    // was not found, as available starts out false. A probe that ran and failed still appears,
    // with "ok" false.
    if (probe.available) {
        JsonValue p = JsonValue::Object();
        p.Set("ok", probe.ok);
        JsonValue streams = JsonValue::Array();
        for (const ProbedStream& st : probe.streams) {
            JsonValue sj = JsonValue::Object();
            // Field values are passed on as the text ffprobe gave, numbers included.
            for (const auto& f : st.fields) sj.Set(f.first, f.second);
            streams.Push(std::move(sj));
        }
        p.Set("streams", std::move(streams));
        j.Set("ffprobe", std::move(p));
    }
    return j;
}
