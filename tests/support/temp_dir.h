// A fresh folder in the system's temporary directory, removed with everything in it at the end
// of the scope (read-only subfolders too, which some failure tests leave behind).
#pragma once

#include <string>

namespace dvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when no folder could be made.
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace dvtest
