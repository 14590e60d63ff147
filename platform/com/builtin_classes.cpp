#include "platform/com/builtin_classes.h"

#include "platform/com/platform_classes.h"

#include <mutex>
#include <string>
#include <vector>

namespace dvcom {
namespace {

struct AddedClass {
    CLSID clsid;
    std::string name;
    DvCreateFn create;
};

struct BuiltinTable {
    std::mutex lock;
    std::vector<AddedClass> classes;
};

// The classes callers add at run time. Never destroyed, so they stay creatable while other
// statics are torn down.
BuiltinTable& Table() {
    static BuiltinTable* table = new BuiltinTable;
    return *table;
}

}  // namespace

BuiltinClass FindBuiltinClass(REFCLSID clsid) {
    {
        BuiltinTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        for (const AddedClass& entry : table.classes) {
            if (entry.clsid == clsid) return {entry.create, nullptr};
        }
    }
    size_t count = 0;
    const PlatformClass* classes = PlatformClasses(&count);
    for (size_t i = 0; i < count; ++i) {
        if (*classes[i].clsid == clsid) return {classes[i].create, classes[i].server, classes[i].library};
    }
    return {};
}

}  // namespace dvcom

// A second registration of the same class replaces the first.
EXTERN_C void DvRegisterBuiltinClass(const CLSID& clsid, const char* name, DvCreateFn create) {
    if (!create) return;
    dvcom::BuiltinTable& table = dvcom::Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (dvcom::AddedClass& entry : table.classes) {
        if (entry.clsid == clsid) {
            entry.name = name ? name : "";
            entry.create = create;
            return;
        }
    }
    table.classes.push_back({clsid, name ? name : "", create});
}
