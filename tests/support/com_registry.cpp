#include "tests/support/com_registry.h"

#include <dv_com_builtin.h>
#include <dv_registry.h>

#include <cstdlib>

namespace dvtest {

ScopedRegistry::ScopedRegistry(const std::string& folder) : m_path(folder + "/registry") {
    if (const char* old = std::getenv("DV_REGISTRY")) {
        m_hadOld = true;
        m_old = old;
    }
    setenv("DV_REGISTRY", m_path.c_str(), 1);
    DvRegistryReset();
}

ScopedRegistry::~ScopedRegistry() {
    if (m_hadOld) setenv("DV_REGISTRY", m_old.c_str(), 1);
    else unsetenv("DV_REGISTRY");
    DvRegistryReset();
}

ScopedComRegistry::ScopedComRegistry(const std::string& folder, DWORD apartment, PlatformSetUp setUp)
    : m_registry(folder), m_com(CoInitializeEx(nullptr, apartment)) {
    if (SUCCEEDED(m_com)) m_setUp = setUp == PlatformSetUp::kDone ? DvRegisterPlatformFilters() : S_OK;
}

ScopedComRegistry::~ScopedComRegistry() {
    if (SUCCEEDED(m_com)) CoUninitialize();
}

}  // namespace dvtest
