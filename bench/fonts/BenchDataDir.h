#pragma once

#include "support/TempDir.h"
#include "support/VfsFixture.h"

#include <string>

// A data directory for a benchmark program: a temporary search path and write directory whose
// files are enciphered as the client's data files are.
class BenchDataDir {
public:
    BenchDataDir()
    {
        embr::test::openVfs();
        embr::test::mountDataDir(m_dir);
    }
    ~BenchDataDir() { embr::test::closeVfs(); }

    // Virtual names; missing directories are made.
    void write(const std::string& name, const std::string& content) { embr::test::writeEnciphered(name, content); }

private:
    embr::test::TempDir m_dir;
};
