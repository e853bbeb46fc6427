#pragma once

#include "support/TempDir.h"

// The tests that use the fixture read files and streams and catch the errors they raise.
#include "framework/stdext/exception.h"
#include "framework/core/FileStream.h"
#include "framework/core/ResourceManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

namespace embr::test {

// A fresh virtual file system: nothing mounted, no write directory. The machines of g_resources
// persist across it.
void openVfs();
// Forgets the running script's folder and unmounts everything.
void closeVfs();
// The data directory as the client has it: the data-file machines installed, and the directory
// both write directory and only search path. A fatal failure when it cannot be mounted.
void mountDataDir(const TempDir& dir);
// An enciphered file at a virtual path of the write directory; its folders are made as needed.
void writeEnciphered(const std::string& path, const std::string& text);

// Every test starts with a fresh virtual file system and a temporary directory; the machines of
// g_resources persist, so tests that need none make their own ResourceManager.
class VfsFixture : public ::testing::Test {
protected:
    void SetUp() override { openVfs(); }
    void TearDown() override { closeVfs(); }

    TempDir m_dir;
};

std::string toHex(const std::string& bytes);
std::string bytes(std::initializer_list<int> values);

// The text of the stdext::exception the action raises, or "no error".
std::string errorOf(const std::function<void()>& action);

// The whole content of a memory stream; leaves it positioned at the end.
std::string contentOf(const FileStreamPtr& stream);

// Runs a command line through the shell; tests build it from temporary paths only.
int run(const std::string& command);

} // namespace embr::test
