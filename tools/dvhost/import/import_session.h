// An import from the command line: finds the importer in the plug-in folder, starts it, opens
// a file and keeps it open for frame and sound requests, then closes and shuts it down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/dvhost/plugins/importer_plugin.h"
#include "tools/dvhost/cli/json_value.h"
#include "tools/dvhost/plugins/loaded_plugin.h"

class ImportSession {
public:
    ImportSession() = default;
    ~ImportSession();
    ImportSession(const ImportSession&) = delete;
    ImportSession& operator=(const ImportSession&) = delete;

    // False with `error` set when no importer can be loaded or the file is refused; then
    // OpenAnswer() holds the importer's answer (-1 when it was never asked).
    bool Open(const std::string& pluginFolder, const std::string& path, std::string* error);
    int32_t OpenAnswer() const { return openAnswer_; }
    const std::string& ImporterPath() const { return loaded_.path; }
    const ImportedFileFacts& Facts() const { return facts_; }

    // Frame `frame` at W x H as the host receives it: 32-bit pixels, bottom-up.
    void Frame(int32_t frame, int32_t width, int32_t height, std::vector<uint8_t>* pixels,
               ImporterPlugin::Buffer given = ImporterPlugin::Buffer::Any);
    // The sound from byte `start`, at most `count` bytes; fewer where the file's sound ends.
    void Sound(int64_t start, uint32_t count, std::vector<uint8_t>* bytes);

private:
    LoadedPlugin loaded_;
    std::unique_ptr<ImporterPlugin> importer_;
    void* handle_ = nullptr;
    int32_t openAnswer_ = -1;
    ImportedFileFacts facts_;
};

// The importer plug-in of `folder`: the first of kind IMPT by file name with xImportEntry.
bool OpenImporter(const std::string& folder, LoadedPlugin* plugin, std::string* error);

JsonValue FactsJson(const ImportedFileFacts& facts);
