/*
 * Checks the requested outputs, then pulls frames and sound from an open ImportSession and writes
 * them as PNG files, raw frames and WAV. CheckImportOutputs is meant to run before the import.
 * WriteFrames and WriteSound each run their own request loop, stop at the first failed write, and
 * finish their writer before asking it for counts and the failure text, since finishing can still
 * fail.
 */
#include "tools/dvhost/import/import_outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/dvhost/cli/progress_bar.h"
#include "tools/dvhost/import/import_session.h"
#include "tools/dvhost/import/output_stream.h"
#include "tools/dvhost/import/png_file.h"
#include "tools/dvhost/import/raw_frame_writer.h"
#include "tools/dvhost/import/wav_file.h"

std::string OutputName(const std::string& path) {
    return OutputStream::IsStandardOutput(path) ? "standard output" : path;
}

bool WritesToStandardOutput(const ImportOutputs& o) {
    return (o.rawPath && OutputStream::IsStandardOutput(*o.rawPath)) ||
           (o.wavPath && OutputStream::IsStandardOutput(*o.wavPath));
}

bool CheckImportOutputs(const ImportOutputs& o, std::string* error) {
    if (o.rawPath && o.wavPath && OutputStream::IsStandardOutput(*o.rawPath) &&
        OutputStream::IsStandardOutput(*o.wavPath)) {
        *error = "--raw - and --wav - cannot share standard output; send one of them to a file";
        return false;
    }
    if (o.pngFolder) {
        // "-" means standard output elsewhere, which can't hold a set of separate files.
        if (o.pngFolder->empty() || OutputStream::IsStandardOutput(*o.pngFolder)) {
            *error = "--png needs a folder for the frames' files (got '" + *o.pngFolder + "')";
            return false;
        }
        struct stat info;
        // A path that does not exist passes, because WriteFrames creates the folder.
        if (::stat(o.pngFolder->c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            *error = "--png needs a folder for the frames' files, and " + *o.pngFolder + " is a file";
            return false;
        }
    }
    return true;
}

// Fetches frames from first to end - 1 one at a time and offers each to the PNG folder and then to
// the raw writer. Opening the raw output truncates an existing file before the first frame is
// requested.
FramesWritten WriteFrames(ImportSession& session, const ImportOutputs& o, int32_t first, int32_t end) {
    FramesWritten done;
    OutputStream raw;
    if (o.rawPath && !raw.Open(*o.rawPath)) {
        done.failure = raw.Failure();
        return done;
    }
    if (o.pngFolder) {
        std::error_code ec;
        std::filesystem::create_directories(*o.pngFolder, ec);
        if (ec) {
            done.failure = "cannot create the folder " + *o.pngFolder + ": " + ec.message();
            return done;
        }
    }
    ProgressBar bar("import", end - first, o.progress);
    // Holds a pointer to raw, so it is declared after it and destroyed before it.
    std::optional<RawFrameWriter> writer;
    if (o.rawPath) writer.emplace(&raw, o.width, o.height);
    int64_t pngs = 0;
    std::vector<uint8_t> pixels;
    auto given = ImporterPlugin::Buffer::Any;
    for (int32_t k = first; k < end && done.failure.empty(); ++k) {
        session.Frame(k, o.width, o.height, &pixels, given);
        if (o.pngFolder) {
            char name[32];
            // Padded to six digits so that names sort in frame order: frame 12 becomes
            // frame_000012.png.
            std::snprintf(name, sizeof name, "frame_%06d.png", k);
            const std::string path = (std::filesystem::path(*o.pngFolder) / name).string();
            // Leaves before the raw writer sees this frame; the reason is already in done.failure.
            if (!WriteHostPicturePng(path, pixels.data(), o.width, o.height, &done.failure)) break;
            ++pngs;
        }
        // Sets no reason here; it is taken from raw.Failure() after the stream is closed.
        if (writer && !writer->Push(&pixels)) break;
        // The writer hands back buffers it has cleared; without it the last frame is still there.
        given = writer ? ImporterPlugin::Buffer::Cleared : ImporterPlugin::Buffer::Any;
        bar.Update(k + 1 - first);
    }
    int64_t rawFrames = 0;
    if (writer) {
        // The order matters: the writer finishes while the stream is still open, and the stream is
        // closed before its failure is read, because close itself can report an error.
        writer->Finish();
        rawFrames = writer->FramesWritten();
    }
    raw.Close();
    // A PNG failure came first and is kept.
    if (done.failure.empty()) done.failure = raw.Failure();
    done.rawBytes = raw.Bytes();
    // With both outputs a frame counts when both hold it: 10 PNG files and 9 raw frames give 9.
    done.count = o.pngFolder && o.rawPath ? std::min(pngs, rawFrames) : o.pngFolder ? pngs : rawFrames;
    bar.Finish(done.count);
    return done;
}

// Needs wavPath to be set. Offsets are bytes of the converted sound.
SoundWritten WriteSound(ImportSession& session, const ImportOutputs& o, int64_t startByte, int64_t endByte) {
    SoundWritten done;
    const ImportedFileFacts& f = session.Facts();
    WavFile wav;
    if (!wav.Create(*o.wavPath, f.audioRate, endByte - startByte)) {
        wav.Finish();
        done.failure = wav.Failure();
        return done;
    }
    // One second of 16-bit stereo is 4 bytes a sample: 192000 bytes at 48000 Hz. A range of 500000
    // bytes is then requested as 192000, 192000 and 116000.
    const int64_t stretch = int64_t(f.audioRate) * 4;
    ProgressBar bar("sound", endByte - startByte, o.progress, "bytes");
    std::vector<uint8_t> bytes;
    for (int64_t at = startByte; at < endByte;) {
        const uint32_t count = uint32_t(std::min(stretch, endByte - at));
        session.Sound(at, count, &bytes);
        if (!wav.Append(bytes.data(), bytes.size())) break;
        at += count;
        bar.Update(at - startByte);
        // Tested after the append, so the shortened last stretch is still written.
        if (bytes.size() < count) break;  // the file's sound ends here
    }
    wav.Finish();
    // Read after Finish, so the count is the final one.
    done.bytes = wav.DataBytes();
    done.failure = wav.Failure();
    bar.Finish(done.bytes);
    return done;
}
