/*
 * Turns an importer's bare refusals and short deliveries into reasons in words, by looking at the
 * file itself. WhyNotAFileToImport needs just the path and file status; WhyImportRefused reads the
 * AVI headers and picks the picture or the sound explanation by the importer's answer.
 * PictureAudit takes the index at Read and compares it with the file's size at the later query, so
 * Read must come before the import. ShortfallOf joins the audit's two answers into one message. In
 * the Why functions an empty string means that no reason was found.
 */
#include "tools/dvhost/import/import_diagnosis.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/importer_selectors.h"
#include "tools/dvhost/cli/file_kind.h"
#include "tools/dvhost/checks/avi_file_summary.h"
#include "tools/dvhost/timeline/raw_file_reader.h"

namespace {

// The host hands the importer an ANSI path in a buffer of MAX_PATH (260) characters.
constexpr size_t kLongestPath = 259;
// A message names at most this many frame numbers; a ninth is replaced by an ellipsis.
constexpr size_t kFramesNamed = 8;

// Gives 0 when the file can't be reached any more, so the audit then measures the index against an
// empty file.
int64_t SizeNow(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// A tag without a name here is shown in hexadecimal, so 0x0161 becomes "format 0x0161".
std::string SoundFormatName(uint16_t tag) {
    switch (tag) {
    case 0x0001: return "PCM";
    case 0x0002: return "ADPCM";
    case 0x0003: return "floating-point PCM";
    case 0x0011: return "IMA ADPCM";
    case 0x0050: return "MPEG audio";
    case 0x0055: return "MP3";
    case 0x00FF: return "AAC";
    case 0x2000: return "AC-3";
    case 0xFFFE: return "extensible";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "format 0x%04X", tag);
        return text;
    }
    }
}

// The DV system of the first picture chunk, from its header block (the 625/50 flag) and its
// video auxiliary source pack (the signal type: 4 for DV50, 0x14 and 0x18 for DVCPRO HD).
// Empty when it is NTSC DV or DV50, or when no frame can be read.
std::string OtherDvSystemOf(const std::string& path, const AviStreamSummary& video) {
    // A negative offset means there is no picture chunk to look at.
    if (video.firstChunkAt < 0) return "";
    RawFileReader file;
    std::string error;
    // Six DIF blocks of 80 bytes reach from the header block through the last video auxiliary
    // block, which is as far as the two tests below look.
    uint8_t frame[80 * 6] = {};
    // A short read counts as a failure, so the tests below never judge a partly filled buffer.
    if (!file.Open(path, &error) || file.ReadAt(video.firstChunkAt, frame, sizeof frame) != int64_t(sizeof frame))
        return "";
    const bool fifty = (frame[3] & 0x80) != 0;
    // Block 5 starts at byte 400. Its 3 ID bytes and nine packs of 5 bytes put the tenth pack at
    // 48, and the signal type is the low five bits of that pack's byte 3, at offset 451.
    const int signal = frame[80 * 5 + 48 + 3] & 0x1F;
    char text[96];
    // The HD types are tested before the 50-field flag, because they too may carry it: signal 0x14
    // with the flag set must read as 1440 x 1080, not as PAL DV.
    if (signal == 0x14) {
        std::snprintf(text, sizeof text, "DVCPRO HD, %s", fifty ? "1440 x 1080 at 25 fps" : "1280 x 1080 at 29.97 fps");
    } else if (signal == 0x18) {
        std::snprintf(text, sizeof text, "DVCPRO HD, %s", fifty ? "960 x 720 at 50 fps" : "960 x 720 at 59.94 fps");
    } else if (fifty) {
        std::snprintf(text, sizeof text, "%s, 720 x 576 at 25 fps", signal == 4 ? "PAL DV50" : "PAL DV");
    } else if (video.width > 0 && video.height > 0 && (video.width != 720 || video.height != 480)) {
        std::snprintf(text, sizeof text, "a %d x %d picture", video.width, video.height);
    } else {
        return "";
    }
    return std::string(text) + ": this importer reads NTSC DV (720 x 480 at 29.97 fps)";
}

// Goes from the outside in: a stream at all, then the handler, then the frame's own bytes. The
// result can be empty when the handler is "dvsd" and the frame shows nothing unusual.
std::string WhyPictureRefused(const std::string& path, const AviFileSummary& s) {
    const int picture = PictureStreamOf(s);
    if (picture < 0) return "the file has no stream";
    const AviStreamSummary& video = s.streams[size_t(picture)];
    if (video.handler != "dvsd") {
        std::string lower = video.handler;
        // The cast matters because tolower is undefined for negative values, which a plain char
        // holds for bytes above 0x7F.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "dvsd") {
            return "its video handler is \"" + video.handler +
                   "\" in capitals; this importer takes only \"dvsd\" (another importer of the host may take it)";
        }
        return "another codec: its video handler is \"" + video.handler + "\", not DV (\"dvsd\")";
    }
    return OtherDvSystemOf(path, video);
}

// Assumes the caller has already found a picture stream, since the first message speaks of one. It
// describes the first sound stream.
std::string WhySoundRefused(const AviFileSummary& s) {
    const AviStreamSummary* sound = s.FirstOfType("auds");
    if (!sound) return "it has a DV video stream but no sound stream beside it";
    char text[160];
    std::snprintf(text, sizeof text, "its sound (%s, %u channels, %u bits, %u Hz) can't be converted to 16-bit stereo",
                  SoundFormatName(sound->formatTag).c_str(), unsigned(sound->channels), unsigned(sound->bitsPerSample),
                  unsigned(sound->sampleRate));
    return text;
}

}  // namespace

// The tests run from cheap to specific, and errors of stat are told apart by errno. stat follows
// symbolic links, so a link is judged by its target.
std::string WhyNotAFileToImport(const std::string& path) {
    // 259 characters and the terminator just fill the host's 260-character buffer; a path of 260
    // is refused here.
    if (path.size() > kLongestPath) {
        return "the path is " + std::to_string(path.size()) + " characters long; the importer takes at most " +
               std::to_string(kLongestPath);
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "no such file";
        if (errno == ENOTDIR) return "a part of the path is not a folder";
        if (errno == EACCES) return "no permission to reach the file";
        if (errno == ENAMETOOLONG) return "the path is too long";
        return std::string("cannot reach the file: ") + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    // Settled from the mode bits alone, since opening a FIFO could block until a writer appears.
    if (!S_ISREG(st.st_mode)) return std::string("it is ") + FileKindInWords(st.st_mode) + ", not a regular file";
    if (::access(path.c_str(), R_OK) != 0) return "no permission to read the file";
    if (st.st_size == 0) return "the file is empty";
    return "";
}

// Unreadable headers are reported whatever the answer was. The result is empty for an answer not
// handled here, or when the picture shows no cause.
std::string WhyImportRefused(const std::string& path, int32_t answer) {
    AviFileSummary s;
    std::string error;
    if (!ReadAviSummary(path, &s, &error)) {
        // Truncation is recognised by the wording of ReadAviSummary's errors. If those phrases
        // change there, a truncated file will be reported as not being an AVI file.
        if (error.find("ends inside") != std::string::npos || error.find("cut short") != std::string::npos ||
            error.find("runs past") != std::string::npos)
            return "the file is truncated: " + error;
        return "not an AVI file: " + error;
    }
    if (answer == host::kImportNotDv) {
        if (std::string why = WhyPictureRefused(path, s); !why.empty()) return why;
    }
    if (answer == host::kImportNoUsableStream) {
        // Must come before WhySoundRefused, whose text takes a video stream for granted.
        if (PictureStreamOf(s) < 0) return "the file has no stream";
        return WhySoundRefused(s);
    }
    return "";
}

// read_ is set last, so a failure at any step leaves the audit unread and its queries report
// nothing missing.
void PictureAudit::Read(const std::string& path) {
    path_ = path;
    AviFileSummary s;
    std::string error;
    if (!ReadAviSummary(path, &s, &error) || !ReadAviIndex(path, s, &index_, &error) || !index_.present) return;
    pictureStream_ = PictureStreamOf(s);
    for (size_t i = 0; i < s.streams.size(); ++i) {
        if (s.streams[i].type == "auds") soundStreams_.push_back(int(i));
    }
    read_ = true;
}

// An empty list can also mean that the audit has no index for the picture stream, not just that
// the file holds all the frames.
std::vector<int32_t> PictureAudit::FramesNotHeld(int32_t first, int32_t end) const {
    if (!read_ || pictureStream_ < 0 || size_t(pictureStream_) >= index_.streams.size()) return {};
    return ChunksBeyond(index_.streams[size_t(pictureStream_)], SizeNow(path_), first, end);
}

// Counts over the whole index of each sound stream, not over the part that was imported.
int64_t PictureAudit::SoundChunksNotHeld() const {
    if (!read_) return 0;
    int64_t count = 0;
    const int64_t size = SizeNow(path_);
    for (int stream : soundStreams_) {
        if (size_t(stream) >= index_.streams.size()) continue;
        const auto& chunks = index_.streams[size_t(stream)];
        // The range is given in int32_t, so the chunk count is capped before the cast.
        count += int64_t(ChunksBeyond(chunks, size, 0, int32_t(chunks.size() < size_t(INT32_MAX) ? chunks.size() : INT32_MAX)).size());
    }
    return count;
}

// For the nine frames 10 to 18 the list ends "16, 17, ...", while the count at the front still
// says 9. ShortfallOf calls it with a non-empty list.
std::string FramesNotDecodedText(const std::vector<int32_t>& frames) {
    std::string text = std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames") +
                       " could not be decoded (the file does not hold them): ";
    for (size_t i = 0; i < frames.size() && i < kFramesNamed; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(frames[i]);
    }
    if (frames.size() > kFramesNamed) text += ", ...";
    return text;
}

// The flags keep out what was not asked for: missing sound is no shortfall when just frames were
// read. The frame range does not limit the sound count.
ImportShortfall ShortfallOf(const PictureAudit& audit, bool framesRead, bool soundRead, int32_t first, int32_t end) {
    ImportShortfall shortfall;
    if (framesRead) shortfall.frames = audit.FramesNotHeld(first, end);
    if (soundRead) shortfall.soundChunks = audit.SoundChunksNotHeld();
    if (!shortfall.frames.empty()) shortfall.text = FramesNotDecodedText(shortfall.frames);
    if (shortfall.soundChunks > 0) {
        if (!shortfall.text.empty()) shortfall.text += "; ";
        shortfall.text += std::to_string(shortfall.soundChunks) +
                          " sound chunks could not be read (the index puts them past the end of the file)";
    }
    return shortfall;
}
