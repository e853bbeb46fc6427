#pragma once

#include "client/Game.h"

#include <cstdint>
#include <vector>

// One of the session's two search lists (the party list or the event list): the id of the last
// list message and its records in the order the scripts see them.
class SearchList {
public:
    uint32_t getLastId() const { return m_lastId; }
    void setLastId(uint32_t id) { m_lastId = id; }
    const std::vector<Game::SearchRecord>& getRecords() const { return m_records; }

    // Every record stops being fresh; the next list message names those that stay.
    void markStale();
    // A record named "clear list" empties the list; another renews every record of its key and
    // is appended when there is none.
    void update(const Game::SearchRecord& record);
    // Raises the reload callbacks around the list as it now stands, under that kind: each fresh
    // record is announced, each stale one dropped without a word, and an empty list is announced
    // as "clear list".
    void announce(int kind);

private:
    uint32_t m_lastId = 0;
    std::vector<Game::SearchRecord> m_records;
};
