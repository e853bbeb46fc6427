#include "framework/luaengine/LuaClassRecord.h"

#include <cstdint>
#include <cstring>

namespace {

template <class Word> Word loadWord(const char* at)
{
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Callback names are a dozen or so letters: compared a word at a time in place, the last word
// overlapping the one before, without a call to memcmp.
bool sameText(const std::string& kept, std::string_view key)
{
    const std::size_t size = key.size();
    if (kept.size() != size)
        return false;
    const char* a = kept.data();
    const char* b = key.data();
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            if (loadWord<uint64_t>(a + i) != loadWord<uint64_t>(b + i))
                return false;
        }
        return loadWord<uint64_t>(a + size - 8) == loadWord<uint64_t>(b + size - 8);
    }
    if (size >= 4)
        return loadWord<uint32_t>(a) == loadWord<uint32_t>(b) && loadWord<uint32_t>(a + size - 4) == loadWord<uint32_t>(b + size - 4);
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

LuaClassRecord::LuaClassRecord(LuaClassRecord* base)
{
    // The class tables read their base's at declaration: what the base answers then, this class
    // answers too, and what the base gains later reaches it through m_derived.
    if (base) {
        m_keys = base->m_keys;
        m_everyKey = base->m_everyKey;
        base->m_derived.push_back(this);
    }
}

void LuaClassRecord::markClassKey(std::string_view key)
{
    // A class that already had the name passed it on to its derived classes then.
    if (!insertKey(key))
        return;
    for (LuaClassRecord* derived : m_derived)
        derived->markClassKey(key);
}

void LuaClassRecord::markObjectKey(std::string_view key) { insertKey(key); }

void LuaClassRecord::markEveryKey()
{
    if (m_everyKey)
        return;
    m_everyKey = true;
    for (LuaClassRecord* derived : m_derived)
        derived->markEveryKey();
}

bool LuaClassRecord::mayAnswer(std::string_view key)
{
    if (m_everyKey)
        return true;
    // Literals lie packed side by side, so neighbours differ in the low bits alone: a product's
    // top bits spread them (a plain xor of shifts gave "onAppear" and "onDisappear", 16 bytes
    // apart, one slot, so that an item's two callbacks kept evicting each other).
    const auto address = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(key.data()));
    static_assert(kAnswerSets == 8, "the top three bits of the product pick the set");
    const size_t set = static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> 61);
    Answer* ways = m_answers + set * kAnswerWays;
    for (size_t way = 0; way < kAnswerWays; ++way) {
        if (ways[way].data == key.data() && sameText(ways[way].text, key))
            return ways[way].answers;
    }
    const bool answers = m_keys.contains(std::string(key));
    Answer& answer = ways[m_nextWay[set]];
    m_nextWay[set] = static_cast<uint8_t>((m_nextWay[set] + 1) % kAnswerWays);
    answer.text.assign(key);
    answer.data = key.data();
    answer.answers = answers;
    return answers;
}

bool LuaClassRecord::claim(const std::type_info& type)
{
    if (!m_owner) {
        m_owner = &type;
        return false;
    }
    if (m_shared || *m_owner == type)
        return false;
    m_shared = true;
    return true;
}

bool LuaClassRecord::insertKey(std::string_view key)
{
    if (!m_keys.emplace(key).second)
        return false;
    forgetAnswers();
    return true;
}

void LuaClassRecord::forgetAnswers()
{
    for (Answer& answer : m_answers)
        answer.data = nullptr;
}
