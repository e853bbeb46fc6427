/*
 * Keeps houses in one list, where addHouse admits an id once, and moves that list from and to an
 * XML file. Loading fills the house already listed under an element's id, or lists a new one, and
 * then sorts; saving writes the houses in their current order. Lookups walk the list from the
 * front, so the first match answers. Both file operations catch standard exceptions and log them,
 * so a caller gets no sign of such a failure.
 */
#include "client/map/HouseManager.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/FileStream.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"

#include <tinyxml.h>

#include <algorithm>

HouseManager g_houses;

void HouseManager::addHouse(const HousePtr& house)
{
    // The null test comes first because the second test reads the house's id.
    if (!house || getHouse(house->getId()))
        return;
    m_houses.push_back(house);
}

void HouseManager::removeHouse(uint32_t houseId)
{
    const auto it = std::find_if(m_houses.begin(), m_houses.end(), [houseId](const HousePtr& house) { return house->getId() == houseId; });
    if (it != m_houses.end())
        m_houses.erase(it);
}

HousePtr HouseManager::getHouse(uint32_t houseId) const
{
    const auto it = std::find_if(m_houses.begin(), m_houses.end(), [houseId](const HousePtr& house) { return house->getId() == houseId; });
    return it != m_houses.end() ? *it : nullptr;
}

// Compares byte for byte, so case counts; of houses sharing a name the first in the list answers,
// and null means none.
HousePtr HouseManager::getHouseByName(const std::string& name) const
{
    const auto it = std::find_if(m_houses.begin(), m_houses.end(), [&name](const HousePtr& house) { return house->getName() == name; });
    return it != m_houses.end() ? *it : nullptr;
}

HouseList HouseManager::filterHouses(uint32_t townId) const
{
    HouseList houses;
    std::copy_if(m_houses.begin(), m_houses.end(), std::back_inserter(houses),
        [townId](const HousePtr& house) { return house->getTownId() == townId; });
    return houses;
}

void HouseManager::sort()
{
    // Stable, so houses that share a name keep the order they had.
    std::stable_sort(m_houses.begin(), m_houses.end(), [](const HousePtr& a, const HousePtr& b) { return a->getName() < b->getName(); });
}

void HouseManager::load(const std::string& fileName)
{
    try {
        TiXmlDocument doc;
        doc.Parse(g_resources.readFileContents(fileName).c_str());
        if (doc.Error())
            stdext::throw_exception(stdext::format("failed to load '%s': %s (House XML)", fileName, doc.ErrorDesc()));

        const TiXmlElement* root = doc.FirstChildElement();
        if (!root || root->ValueStr() != "houses")
            stdext::throw_exception("invalid root tag name");

        for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
            if (element->ValueStr() != "house")
                stdext::throw_exception("invalid house tag.");
            const uint32_t houseId = House::idOf(element);
            // The id decides which house the element fills. Elements whose houseid is missing or
            // not a number share id 0, so a later one overwrites the attributes of the one before.
            HousePtr house = getHouse(houseId);
            if (!house) {
                house = HousePtr(new House(houseId));
                addHouse(house);
            }
            house->load(element);
        }
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s': %s", fileName, e.what()));
    }
    sort();
}

void HouseManager::save(const std::string& fileName)
{
    try {
        TiXmlDocument doc;
        doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        auto* root = new TiXmlElement("houses");
        // The document owns what is linked into it and frees it, root and house elements alike.
        doc.LinkEndChild(root);
        for (const HousePtr& house : m_houses) {
            auto* element = new TiXmlElement("house");
            house->save(element);
            root->LinkEndChild(element);
        }

        TiXmlPrinter printer;
        printer.SetIndent("  ");
        doc.Accept(&printer);
        // Into the write directory: the name may come from a map file, and the resource manager
        // refuses one that would climb out of it. The map may have been read from a search path,
        // so its folder need not exist in the write directory yet.
        try {
            // Only a name with a folder part needs one made: "maps/a/houses.xml" makes "maps/a",
            // while "houses.xml" and "/houses.xml" make none.
            if (const size_t slash = fileName.rfind('/'); slash != std::string::npos && slash > 0)
                g_resources.makeDir(fileName.substr(0, slash));
            const FileStreamPtr file = g_resources.createFile(fileName);
            file->write(printer.CStr(), static_cast<uint32_t>(printer.Size()));
            file->flush();
            file->close();
        } catch (const std::exception& e) {
            // Caught again by the outer handler, which logs it with this text inside its own
            // message.
            stdext::throw_exception(stdext::format("failed to save houses XML %s: %s", fileName, e.what()));
        }
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to save '%s': %s", fileName, e.what()));
    }
}
