// What dvhost tells a user of a file the importer refuses or can't read whole. The importer
// answers with result codes only (0, 2, 301); the reasons in words come from looking at the
// file itself: before the importer is asked (is it a readable file at all), after a refusal
// (which of its parts the importer could not take), and after the frames are read (which of
// them the file's index promises but the file does not hold).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dvhost/checks/avi_index.h"

// Why `path` can't be imported without asking the importer (missing, a folder, a FIFO or
// device, no permission, empty, a path longer than the importer takes); empty when none of
// these. A FIFO is never opened.
std::string WhyNotAFileToImport(const std::string& path);

// Why the importer refused `path`, a file WhyNotAFileToImport passed, with `answer` (2 or 301),
// in words, from the file's headers, its first DV frame and its sound format.
std::string WhyImportRefused(const std::string& path, int32_t answer);

// The picture chunks the file's index lists, read before the import so that a file cut short
// meanwhile can still be told.
class PictureAudit {
public:
    void Read(const std::string& path);
    // The frames from `first` to `end` - 1 that the file, as it is now, does not hold.
    std::vector<int32_t> FramesNotHeld(int32_t first, int32_t end) const;
    // The sound chunks the index lists beyond the file's end, as it is now.
    int64_t SoundChunksNotHeld() const;

private:
    std::string path_;
    AviIndex index_;
    int pictureStream_ = -1;
    std::vector<int> soundStreams_;
    bool read_ = false;
};

// "3 frames could not be decoded: 10, 11, 12" with the first few numbers.
std::string FramesNotDecodedText(const std::vector<int32_t>& frames);

// What an import could not deliver, found by the audit once the frames and sound are read.
struct ImportShortfall {
    std::vector<int32_t> frames;  // the frames not decoded
    int64_t soundChunks = 0;      // the sound chunks not read
    std::string text;             // empty when everything was delivered
};
ImportShortfall ShortfallOf(const PictureAudit& audit, bool framesRead, bool soundRead, int32_t first, int32_t end);
