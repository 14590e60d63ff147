// dvhost inspect [MODULE] [--json]: what the host learns from each plug-in.
#include <cstdio>
#include <filesystem>

#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"
#include "tools/dvhost/plugins/compiler_description.h"
#include "tools/dvhost/plugins/compiler_plugin.h"
#include "tools/dvhost/plugins/importer_description.h"
#include "tools/dvhost/plugins/device_description.h"
#include "tools/dvhost/cli/json_value.h"
#include "tools/dvhost/plugins/loaded_plugin.h"
#include "tools/dvhost/plugins/pipl_reader.h"
#include "tools/dvhost/plugins/plugin_folder.h"

namespace {

std::string Hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// An empty code (0) has no text.
JsonValue CodeJson(uint32_t code) {
    return JsonValue::Object()
        .Set("text", code ? JsonValue(FourCCText(code)) : JsonValue())
        .Set("value", code)
        .Set("hex", Hex32(code));
}

JsonValue PropertiesJson(const PluginProperties& p) {
    JsonValue j = JsonValue::Object();
    j.Set("kind", p.kind);
    j.Set("name", p.name);
    j.Set("vendor", p.vendorName);
    if (p.hasPluginVersion) {
        j.Set("ePVR", JsonValue::Array().Push(int(p.pluginVersion[0])).Push(int(p.pluginVersion[1])));
    }
    if (p.hasSdkVersion) j.Set("eSVR", p.sdkVersion);
    if (p.hasVersion) {
        j.Set("eVER", p.version);
        j.Set("eVERHex", Hex32(p.version));
    }
    j.Set("propertyCount", int(p.all.size()));
    return j;
}

JsonValue CompilerJson(const CompilerDescription& d) {
    JsonValue startup = JsonValue::Object().Set("result", d.startupResult);
    if (d.startupResult == 0) {
        startup.Set("typeCode", CodeJson(d.typeCode));
        startup.Set("subtypeCode", CodeJson(d.subtypeCode));
        startup.Set("displayName", d.displayName);
    }
    JsonValue j = JsonValue::Object().Set("startup", std::move(startup));
    if (d.startupResult != 0) return j;
    JsonValue video = JsonValue::Array();
    for (const auto& f : d.videoFormats) {
        video.Push(JsonValue::Object()
                       .Set("index", f.index)
                       .Set("formatCode", CodeJson(f.formatCode))
                       .Set("formatName", f.formatName)
                       .Set("width", f.width)
                       .Set("height", f.height));
    }
    JsonValue audio = JsonValue::Array();
    for (const auto& f : d.audioFormats) {
        audio.Push(JsonValue::Object()
                       .Set("index", f.index)
                       .Set("formatCode", CodeJson(f.formatCode))
                       .Set("sampleRate", f.sampleRate));
    }
    j.Set("videoFormats", std::move(video));
    j.Set("audioFormats", std::move(audio));
    j.Set("shutdown", d.shutdownResult);
    return j;
}

void PrintCompiler(const CompilerDescription& d) {
    if (d.startupResult != 0) {
        std::printf("  start-up answered %d\n", d.startupResult);
        return;
    }
    std::printf("  start-up \"%s\": file type %s (%s), video code %s (%s)\n", d.displayName.c_str(),
                FourCCText(d.typeCode).c_str(), Hex32(d.typeCode).c_str(),
                FourCCText(d.subtypeCode).c_str(), Hex32(d.subtypeCode).c_str());
    for (const auto& f : d.videoFormats) {
        std::printf("  video format %d: %s (%s) \"%s\", %d x %d\n", f.index,
                    FourCCText(f.formatCode).c_str(), Hex32(f.formatCode).c_str(),
                    f.formatName.c_str(), f.width, f.height);
    }
    for (const auto& f : d.audioFormats) {
        std::printf("  audio format %d: %s (%s), %d Hz\n", f.index, FourCCText(f.formatCode).c_str(),
                    Hex32(f.formatCode).c_str(), f.sampleRate);
    }
}

// The entry point a plug-in of this kind must export.
const char* EntryNameOf(const std::string& kind) {
    if (kind == "CMPM") return host::kCompileEntryName;
    if (kind == "IMPT") return host::kImportEntryName;
    if (kind == "DevC") return "xDevice";
    return nullptr;
}

void Inspect(LoadedPlugin* plugin, bool json, JsonValue* plugins) {
    const PluginProperties& p = plugin->properties;
    const char* entryName = EntryNameOf(p.kind);
    const bool hasEntry = entryName && plugin->library.Symbol(entryName);
    host::CompileEntryFn compileEntry = p.kind == "CMPM" ? CompileEntryOf(plugin->library) : nullptr;
    CompilerDescription description;
    if (compileEntry) description = AskCompiler(compileEntry);
    host::ImportEntryFn importEntry = p.kind == "IMPT" ? ImportEntryOf(plugin->library) : nullptr;
    ImporterDescription importer;
    if (importEntry) importer = AskImporter(plugin->library, importEntry);
    auto deviceEntry = p.kind == "DevC" && hasEntry
                           ? reinterpret_cast<host::DeviceEntryFn>(plugin->library.Symbol(entryName))
                           : nullptr;
    DeviceDescription device;
    if (deviceEntry) device = AskDevice(deviceEntry);

    if (json) {
        JsonValue j = JsonValue::Object();
        j.Set("file", std::filesystem::path(plugin->path).filename().string());
        j.Set("path", plugin->path);
        j.Set("properties", PropertiesJson(p));
        j.Set("entry", hasEntry ? JsonValue(entryName) : JsonValue());
        if (compileEntry) j.Set("compiler", CompilerJson(description));
        if (importEntry) j.Set("importer", ImporterJson(importer));
        if (deviceEntry) j.Set("device", device.ToJson());
        plugins->Push(std::move(j));
        return;
    }
    std::printf("%s\n", plugin->path.c_str());
    std::printf("  kind     %s\n  name     %s\n  vendor   %s\n", p.kind.c_str(), p.name.c_str(),
                p.vendorName.c_str());
    std::printf("  versions ePVR %u.%u, eSVR %u, eVER %s\n", p.pluginVersion[0], p.pluginVersion[1],
                p.sdkVersion, Hex32(p.version).c_str());
    std::printf("  entry    %s\n", hasEntry ? entryName : "(missing)");
    if (compileEntry) PrintCompiler(description);
    if (importEntry) PrintImporter(importer);
    if (deviceEntry && device.startupResult != 0) std::printf("  start-up answered %d\n", device.startupResult);
    if (deviceEntry && device.startupResult == 0) {
        std::printf("  start-up answered 0, features %s, shutdown answered %d\n",
                    Hex32(uint32_t(device.featureFlags)).c_str(), device.shutdownResult);
    }
}

}  // namespace

int RunInspect(const CommandLine& args) {
    if (args.Positional().size() > 1) {
        Diagnose("inspect takes at most one MODULE");
        return kExitUsage;
    }
    const bool json = args.Flag("json");
    const std::string folder = PluginFolderOf(args);
    const bool single = args.Positional().size() == 1;
    std::vector<std::string> files;
    if (single) {
        files.push_back(ResolveModule(folder, args.Positional()[0]));
    } else {
        std::string error;
        if (!ListPluginFiles(folder, &files, &error)) {
            Diagnose(error);
            return kExitFailed;
        }
        if (files.empty()) Diagnose("no plug-ins in " + folder);
    }

    JsonValue plugins = JsonValue::Array();
    JsonValue skipped = JsonValue::Array();
    bool anySkipped = false;
    for (const std::string& file : files) {
        LoadedPlugin plugin;
        std::string error;
        if (!OpenPlugin(file, &plugin, &error)) {
            Diagnose("skipping " + file + ": " + error);
            skipped.Push(JsonValue::Object().Set("path", file).Set("reason", error));
            anySkipped = true;
            continue;
        }
        Inspect(&plugin, json, &plugins);
    }
    if (json) {
        JsonValue report = JsonValue::Object();
        report.Set("pluginFolder", folder);
        report.Set("plugins", std::move(plugins));
        report.Set("skipped", std::move(skipped));
        std::printf("%s\n", report.Dump().c_str());
    }
    // A folder with a broken library in it is still inspected; a named module must load.
    return (single && anySkipped) ? kExitFailed : kExitOk;
}
