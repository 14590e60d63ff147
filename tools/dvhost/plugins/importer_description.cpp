/*
 * Questions an importer plug-in about its file types, start-up record and formats, and shows the
 * answers as JSON or as text. AskImporter gathers everything into a description first, so both
 * forms of output work without the plug-in.
 */
#include "tools/dvhost/plugins/importer_description.h"

#include <cstdio>
#include <cstring>

#include "host/importer_resource.h"
#include "tools/dvhost/plugins/pipl_reader.h"

namespace {

// Ends the questions for a plug-in that serves every index.
constexpr int32_t kMaxFormats = 16;
// Byte offsets into the start-up record. AskImporter reads the words in this order and
// ImporterJson uses the same positions for its keys, so the two must stay in step.
constexpr size_t kStartupOffsets[] = {4, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52};

int32_t WordAt(const host::ImporterStartupRecord& r, size_t offset) {
    int32_t v = 0;
    // Copied bytewise, which reads a word at any offset without alignment or aliasing trouble.
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof v);
    return v;
}

}  // namespace

ImporterDescription AskImporter(const PluginLibrary& library, host::ImportEntryFn entry) {
    ImporterDescription d;
    std::vector<uint8_t> types;
    if (library.Resource(host::kImporterResourceType, host::kImporterResourceId, &types) && types.size() >= 6) {
        d.hasFileTypes = true;
        // Low byte first, from offset 2: bytes 41 42 43 44 there give 0x44434241. The size check
        // of 6 covers the last one read.
        d.fileType = uint32_t(types[2]) | uint32_t(types[3]) << 8 | uint32_t(types[4]) << 16 | uint32_t(types[5]) << 24;
    }
    ImporterPlugin importer(entry);
    host::ImporterStartupRecord startup{};
    d.startupResult = importer.Startup(&startup);
    // Recorded whatever start-up answered; the format questions and shutdown below do not depend
    // on its result either.
    for (size_t offset : kStartupOffsets) d.startupFields.push_back(WordAt(startup, offset));
    for (int32_t index = 0; index < kMaxFormats; ++index) {
        ImporterFormat f = importer.Format(index);
        // The first refusal ends the list, so a format's position in `formats` is also the index
        // it was asked with.
        if (f.result != host::kImportServed) break;
        d.formats.push_back(f);
    }
    d.shutdownResult = importer.Shutdown();
    return d;
}

JsonValue ImporterJson(const ImporterDescription& d) {
    JsonValue startup = JsonValue::Object().Set("result", d.startupResult);
    JsonValue fields = JsonValue::Object();
    for (size_t i = 0; i < d.startupFields.size(); ++i) {
        // Keyed by offset, not position: the second word appears under "12".
        fields.Set(std::to_string(kStartupOffsets[i]), d.startupFields[i]);
    }
    startup.Set("fields", std::move(fields));
    JsonValue formats = JsonValue::Array();
    for (size_t i = 0; i < d.formats.size(); ++i) {
        const ImporterFormat& f = d.formats[i];
        formats.Push(JsonValue::Object()
                         .Set("index", int(i))
                         .Set("fileType", FourCCText(f.fileType))
                         .Set("fileTypeValue", f.fileType)
                         .Set("description", f.description)
                         .Set("formatName", f.formatName)
                         .Set("extension", f.extension));
    }
    return JsonValue::Object()
        .Set("fileType", d.hasFileTypes ? JsonValue(FourCCText(d.fileType)) : JsonValue())
        .Set("startup", std::move(startup))
        .Set("formats", std::move(formats))
        .Set("shutdown", d.shutdownResult);
}

void PrintImporter(const ImporterDescription& d) {
    // Left out when the library had no usable resource, where the JSON form keeps the key with an
    // empty value.
    if (d.hasFileTypes) std::printf("  opens    %s files (IMPT resource)\n", FourCCText(d.fileType).c_str());
    std::printf("  start-up answered %d\n", d.startupResult);
    for (size_t i = 0; i < d.formats.size(); ++i) {
        const ImporterFormat& f = d.formats[i];
        std::printf("  file format %zu: %s \"%s\" (%s), extension .%s\n", i, FourCCText(f.fileType).c_str(),
                    f.description.c_str(), f.formatName.c_str(), f.extension.c_str());
    }
}
