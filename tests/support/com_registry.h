// The test's own registry and COM: what every test folder that creates COM objects sets up.
// A registry file in a folder the test owns (DV_REGISTRY) for the scope, and with COM, the
// platform's set-up done in it (the filter mapper lists what an installed system lists).
#pragma once

#include <objbase.h>

#include <string>

namespace dvtest {

// Points the platform at `folder`/registry for the scope; the earlier choice comes back after.
class ScopedRegistry {
public:
    explicit ScopedRegistry(const std::string& folder);
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_hadOld = false;
    std::string m_old;
};

// Whether the registry starts as an installed system's (the platform's set-up done) or bare,
// for tests of the filter mapper itself that count every entry.
enum class PlatformSetUp { kDone, kNone };

// ... and COM on the constructing thread, which must also be the destroying one.
class ScopedComRegistry {
public:
    explicit ScopedComRegistry(const std::string& folder, DWORD apartment = COINIT_APARTMENTTHREADED,
                               PlatformSetUp setUp = PlatformSetUp::kDone);
    ~ScopedComRegistry();
    ScopedComRegistry(const ScopedComRegistry&) = delete;
    ScopedComRegistry& operator=(const ScopedComRegistry&) = delete;

    HRESULT ComResult() const { return m_com; }
    HRESULT SetUpResult() const { return m_setUp; }
    bool Ready() const { return SUCCEEDED(m_com) && SUCCEEDED(m_setUp); }
    const std::string& RegistryPath() const { return m_registry.Path(); }

private:
    ScopedRegistry m_registry;
    HRESULT m_com;
    HRESULT m_setUp = E_FAIL;
};

}  // namespace dvtest
