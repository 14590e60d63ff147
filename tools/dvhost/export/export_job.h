// An export from the command line: finds the compiler in the plug-in folder, drives it as the
// host does (start-up, formats, compile, shutdown) and explains a failure.
#pragma once

#include <string>

#include "tools/dvhost/export/export_session.h"
#include "tools/dvhost/cli/json_value.h"
#include "tools/dvhost/timeline/timeline_sources.h"

struct ExportJob {
    std::string pluginFolder;
    ExportRequest request;
    PictureSource* picture = nullptr;
    SoundSource* sound = nullptr;
};

struct ExportReport {
    std::string compilerPath;
    ExportOutcome outcome;
    std::string failure;  // empty when the compile request answered 0 and nothing failed
    bool Ok() const { return failure.empty() && !outcome.cancelled; }
    JsonValue ToJson(const ExportRequest& request) const;
};

ExportReport RunExportJob(const ExportJob& job);
