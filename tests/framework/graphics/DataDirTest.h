#pragma once

#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Image.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace embr::test {

// The data directory of font and particle tests (that of DataDirFixture), for fixtures on other
// bases such as the GL context's. Lives for one test.
class DataDir {
public:
    DataDir();
    ~DataDir();
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;

    void writeFile(const std::string& name, const std::string& content);
    void writePng(const std::string& name, const ImagePtr& image);
    const TempDir& dir() const { return m_dir; }

private:
    TempDir m_dir;
};

// The first child with the tag of a document text parsed as the file of that name would be.
KSMLNodePtr parseChild(const std::string& text, const std::string& tag, const std::string& source);
inline KSMLNodePtr fontNode(const std::string& description, const std::string& source = "/fonts/test.ezx")
{
    return parseChild(description, "Font", source);
}

// A fixture (plain, or one with a graphics context) with a data directory of its own.
template <class Base> class WithDataDir : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        m_data.emplace();
    }
    void TearDown() override
    {
        m_data.reset();
        Base::TearDown();
    }

    void writeFile(const std::string& name, const std::string& content) { m_data->writeFile(name, content); }
    void writePng(const std::string& name, const ImagePtr& image) { m_data->writePng(name, image); }

    std::optional<DataDir> m_data;
};

using DataDirTest = WithDataDir<::testing::Test>;

} // namespace embr::test
