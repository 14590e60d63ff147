/*
 * Finds an importer plug-in and drives it as the host would: start, open, describe, then frame and
 * sound requests, and at the end close and shut down. Open must succeed before Frame or Sound is
 * called, because both use the handle and facts it stores. The plug-in's module, held in loaded_,
 * has to outlive the importer object that calls into it.
 */
#include "tools/dvhost/import/import_session.h"

#include <cstdio>

#include "tools/dvhost/plugins/plugin_folder.h"

bool OpenImporter(const std::string& folder, LoadedPlugin* plugin, std::string* error) {
    std::vector<std::string> files;
    if (!ListPluginFiles(folder, &files, error)) return false;
    for (const std::string& file : files) {
        LoadedPlugin candidate;
        std::string why;
        // A file that won't load is passed over and its reason dropped, so one broken plug-in does
        // not hide a working importer.
        if (!OpenPlugin(file, &candidate, &why)) continue;
        if (candidate.properties.kind != "IMPT" || !ImportEntryOf(candidate.library)) continue;
        // The candidate lasts for one turn of the loop, so the match is opened again into the
        // caller's object.
        return OpenPlugin(file, plugin, error);
    }
    *error = "no importer plug-in (kind IMPT with " + std::string(host::kImportEntryName) + ") in " + folder;
    return false;
}

// Copes with an Open that failed halfway, when the importer or the handle may still be null.
ImportSession::~ImportSession() {
    if (importer_ && handle_) importer_->Close(handle_);
    importer_.reset();  // shuts the importer down before its module goes
}

bool ImportSession::Open(const std::string& pluginFolder, const std::string& path, std::string* error) {
    if (!OpenImporter(pluginFolder, &loaded_, error)) return false;
    importer_ = std::make_unique<ImporterPlugin>(ImportEntryOf(loaded_.library));
    importer_->Startup();
    openAnswer_ = importer_->Open(path, &handle_);
    if (openAnswer_ != host::kImportServed) {
        *error = "the importer answered " + std::to_string(openAnswer_) + ": " + OpenAnswerText(openAnswer_);
        return false;
    }
    // Here Open returns false although OpenAnswer() reports success, so callers must go by the
    // return value.
    if (!handle_) {
        *error = "the importer answered 0 but stored no file handle";
        return false;
    }
    facts_ = importer_->Describe();
    return true;
}

void ImportSession::Frame(int32_t frame, int32_t width, int32_t height, std::vector<uint8_t>* pixels,
                          ImporterPlugin::Buffer given) {
    // Frames are requested by time: with 1001 units a frame, frame 10 is asked for at 10010.
    importer_->Frame(handle_, frame * facts_.unitsPerFrame, width, height, pixels, given);
}

void ImportSession::Sound(int64_t start, uint32_t count, std::vector<uint8_t>* bytes) {
    importer_->Audio(handle_, int32_t(start), count, bytes, 0x00);
    // The host learns nothing of a short delivery: where the sound ends, the buffer keeps what
    // it held. Two fills tell delivered bytes from untouched ones at the end of a stretch.
    if (count == 0 || bytes->back() != 0x00) return;
    // Reached when the last byte is 0x00, which may be silence or the untouched fill. If 5 of 8
    // bytes arrive, the last three are 0x00 in one buffer and 0xFF in the other, so the comparison
    // stops at 5; real silence matches in both and is kept.
    std::vector<uint8_t> second;
    importer_->Audio(handle_, int32_t(start), count, &second, 0xFF);
    size_t delivered = 0;
    while (delivered < count && ((*bytes)[delivered] == second[delivered])) ++delivered;
    bytes->resize(delivered);
}

JsonValue FactsJson(const ImportedFileFacts& f) {
    JsonValue j = JsonValue::Object();
    j.Set("width", f.width);
    j.Set("height", f.height);
    j.Set("pixelDepth", f.pixelDepth);
    j.Set("timeScale", f.timeScale);
    j.Set("unitsPerFrame", f.unitsPerFrame);
    j.Set("videoDuration", f.videoDuration);
    j.Set("frames", f.FrameCount());
    // The guard avoids dividing by zero. A duration of 300300 at a scale of 30000 gives 10.01
    // seconds.
    j.Set("seconds", f.timeScale > 0 ? double(f.videoDuration) / f.timeScale : 0.0);
    j.Set("audioRate", f.audioRate);
    j.Set("audioBits", f.audioBits);
    j.Set("audioDuration", f.audioDuration);
    j.Set("soundBytes", f.SoundBytes());
    return j;
}
