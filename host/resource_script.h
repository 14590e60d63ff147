// Writes a module's resources for the Windows resource compiler: one binary file per resource
// and a script that names them, e.g.
//
//   LANGUAGE 0x09, 0x01
//   16000 PIPL "DvCompile_res0.bin"
//
// Used only by the generator the Windows build compiles with the build machine's compiler.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "host/module_resource.h"

namespace host {

inline bool WriteBinary(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return (std::fclose(f) == 0) && ok;
}

// Usage: generator OUT_DIR BASENAME. Writes OUT_DIR/BASENAME.rc and its binaries.
template <size_t N>
int WriteResourceScript(int argc, char** argv, const ModuleResource (&resources)[N]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR BASENAME\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string base = argv[2];
    std::string script = "// Generated from the module's resource list; edit that, not this.\n";
    for (size_t i = 0; i < N; ++i) {
        const ModuleResource& r = resources[i];
        const std::string file = base + "_res" + std::to_string(i) + ".bin";
        if (!WriteBinary(dir + "/" + file, r.data, r.size)) {
            std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], dir.c_str(), file.c_str());
            return 1;
        }
        char line[160];
        std::snprintf(line, sizeof line, "LANGUAGE 0x%02X, 0x%02X\n", r.language & 0x3FF,
                      r.language >> 10);
        script += line;
        const std::string type = r.typeName ? std::string(r.typeName) : std::to_string(r.typeId);
        script += std::to_string(r.nameId) + " " + type + " \"" + file + "\"\n";
    }
    const std::string rc = dir + "/" + base + ".rc";
    if (!WriteBinary(rc, reinterpret_cast<const uint8_t*>(script.data()), script.size())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], rc.c_str());
        return 1;
    }
    return 0;
}

}  // namespace host
