// Checks an exported file against what the export asked for: its RIFF structure and counts
// through dvhost's own reader and, when ffprobe is on PATH, what ffprobe decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dvhost/checks/avi_file_summary.h"
#include "tools/dvhost/checks/ffprobe_probe.h"
#include "tools/dvhost/cli/json_value.h"

struct FileCheck {
    bool readable = false;
    AviFileSummary summary;
    ProbeResult probe;
    std::vector<std::string> problems;  // empty when the file is what was asked for
    bool Ok() const { return readable && problems.empty(); }
    JsonValue ToJson() const;
};

// `frames` timeline frames starting at `start` were to be written; -1 checks only that the
// file is whole, for an export cut short.
FileCheck CheckExportedFile(const std::string& path, int64_t start, int64_t frames, bool useFfprobe);
