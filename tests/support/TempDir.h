#pragma once

#include <string>

namespace embr::test {

// A fresh directory under $TMPDIR (else /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

    // Creates missing parent directories of the file.
    void write(const std::string& name, const std::string& content) const;
    // The whole file; fails the running test when it cannot be read.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string m_path;
};

} // namespace embr::test
