#pragma once

#include "support/VfsFixture.h"

#include <string>

namespace embr::test {

// A fresh virtual file system whose write directory is also its only search path, with the
// data-file machines installed: fixtures are written enciphered, as the data directory holds them.
class DataDirFixture : public VfsFixture {
protected:
    void SetUp() override
    {
        VfsFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(mountDataDir(m_dir));
    }

    // An enciphered file at a virtual path; its folders are made as needed.
    void write(const std::string& path, const std::string& text) { writeEnciphered(path, text); }
};

} // namespace embr::test
