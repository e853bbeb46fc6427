/*
 * Gives a test its own data directory in the virtual file system, and parses description text
 * without a file. The constructor opens the file system before mounting the temporary directory,
 * and writePng encodes in memory and then goes through writeFile.
 */
#include "framework/graphics/DataDirTest.h"

#include "framework/ksml/KSMLDocument.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PngEncoder.h"

#include "support/VfsFixture.h"

#include <sstream>

namespace embr::test {

DataDir::DataDir()
{
    openVfs();
    mountDataDir(m_dir);
}

// The body runs before m_dir is destroyed, so the file system is closed while its directory still
// exists.
DataDir::~DataDir() { closeVfs(); }

void DataDir::writeFile(const std::string& name, const std::string& content) { writeEnciphered(name, content); }

void DataDir::writePng(const std::string& name, const ImagePtr& image)
{
    std::ostringstream png;
    ASSERT_TRUE(
        savePng(png, static_cast<uint32_t>(image->getWidth()), static_cast<uint32_t>(image->getHeight()), image->getPixels().data()));
    writeFile(name, png.str());
}

KSMLNodePtr parseChild(const std::string& text, const std::string& tag, const std::string& source)
{
    std::istringstream in(text);
    return KSMLDocument::parse(in, source)->childByTag(tag);
}

} // namespace embr::test
