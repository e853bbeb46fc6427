/*
 * Keeps search records across list messages by marking and sweeping: markStale() clears the flags,
 * update() renews or appends records, and announce() reports the fresh ones and drops the rest.
 * Without markStale() first, records absent from a new message would stay.
 */
#include "client/protocol/SearchList.h"

#include "framework/luaengine/LuaCallbacks.h"

#include <string>

namespace {
constexpr const char* kClearList = "clear list";
}

void SearchList::markStale()
{
    for (Record& record : m_records)
        record.fresh = false;
}

void SearchList::update(const Record& record)
{
    if (record.name == kClearList) {
        m_records.clear();
        return;
    }
    bool matched = false;
    for (Record& entry : m_records) {
        // The search goes on after a match, so entries sharing a key are all renewed.
        if (entry.key != record.key)
            continue;
        entry.name = record.name;
        entry.detail = record.detail;
        entry.value = record.value;
        entry.fresh = true;
        matched = true;
    }
    if (!matched)
        m_records.push_back(record);
}

void SearchList::announce(bool eventList)
{
    g_lua.callGlobalHandler("g_game", "onGamePlayerSearchRecordReload", eventList, false);
    if (m_records.empty())
        g_lua.callGlobalHandler("g_game", "onGameAddPlayerToSearchList", eventList, std::string(kClearList));
    // The callbacks see the list as it stood; what a script changes meanwhile is not walked.
    const std::vector<Record> records = m_records;
    std::vector<Record> kept;
    for (const Record& record : records) {
        if (!record.fresh)
            continue;
        // With A fresh and B stale, A is kept and announced in its old order, while B is missing
        // from the list stored below.
        kept.push_back(record);
        g_lua.callGlobalHandler(
            "g_game", "onGameAddPlayerToSearchList", eventList, record.name, static_cast<int>(record.value), record.key, record.detail);
    }
    m_records = std::move(kept);
    g_lua.callGlobalHandler("g_game", "onGamePlayerSearchRecordReload", eventList, true);
}
