#pragma once

#include "support/KsbFileWriter.h"

#include <cstdint>
#include <string>

// The small items file a client fuzz program reads its input over, made with the tests' builder
// (a program that uses it compiles tests/support/KsbFileWriter.cpp): one item type of group 1
// for each server id from `first` to `last`, without the version block.
class FuzzItemsFile {
public:
    // Client ids are the server ids plus `clientOffset`; the type of server id `writable`, when
    // there is one (0: none), may be written on, so that its text survives a save.
    static std::string bytes(uint16_t first, uint16_t last, uint16_t clientOffset = 0, uint16_t writable = 0)
    {
        embr::test::KsbFileWriter writer;
        writer.rootAttr = 0;
        for (uint32_t id = first; id <= last; ++id) {
            embr::test::KsbItem& item = writer.add(uint16_t(id), uint16_t(id + clientOffset), {}, 1);
            if (writable != 0 && id == writable)
                item.attributes.push_back(embr::test::KsbAttribute::writable());
        }
        return writer.bytes();
    }
};
