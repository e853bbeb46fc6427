#pragma once

#include "support/TempDir.h"

#include "framework/core/DataFileKeys.h"
#include "framework/core/ResourceManager.h"

#include <string>

// A data directory for a benchmark program: a temporary search path and write directory whose
// files are enciphered as the client's data files are.
class BenchDataDir {
public:
    BenchDataDir()
    {
        g_resources.init(nullptr);
        DataFileKeys::install();
        g_resources.setWriteDir(m_dir.path());
        g_resources.addSearchPath(m_dir.path());
    }
    ~BenchDataDir() { g_resources.terminate(); }

    bool write(const std::string& name, const std::string& content)
    {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos && slash > 0)
            g_resources.makeDir(name.substr(0, slash));
        return g_resources.writeEncodedFileContents(name, content);
    }

private:
    embr::test::TempDir m_dir;
};
