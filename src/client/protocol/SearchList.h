#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One of the session's two search lists (the party list or the event list): the id of the last
// list message and its records in the order the scripts see them.
class SearchList {
public:
    // One entry; fresh while the latest list message named it, the key telling entries apart.
    struct Record {
        std::string name;
        std::string key;
        std::string detail;
        uint16_t value = 0;
        bool fresh = true;
    };

    uint32_t getLastId() const { return m_lastId; }
    void setLastId(uint32_t id) { m_lastId = id; }
    const std::vector<Record>& getRecords() const { return m_records; }

    // Every record stops being fresh; the next list message names those that stay.
    void markStale();
    // A record named "clear list" empties the list; another renews every record of its key and
    // is appended when there is none.
    void update(const Record& record);
    // Raises the reload callbacks around the list as it now stands, the list named to the scripts
    // by the flag (true for the event list): each fresh record is announced, each stale one
    // dropped without a word, and an empty list is announced as "clear list".
    void announce(bool eventList);

private:
    uint32_t m_lastId = 0;
    std::vector<Record> m_records;
};
