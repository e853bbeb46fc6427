#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <vector>

// What the engine keeps beside one class metatable: the field names that reading them on the
// class's objects may answer, and the native class whose objects carry the metatable.
//
// The names are marked when the tables the object lookup reads are written: the class table and
// its getters table (through their __newindex, so also every later definition by a script; for
// the class and every class derived from it), and an object's own fields (for the class of the
// object). A mark is never taken back: a name a script removes again still goes to the full
// lookup, which then finds nothing. So a callback no script ever defined is refused without
// reaching Lua, and one defined after objects exist is still found.
class LuaClassRecord {
public:
    explicit LuaClassRecord(LuaClassRecord* base);
    LuaClassRecord(const LuaClassRecord&) = delete;
    LuaClassRecord& operator=(const LuaClassRecord&) = delete;

    // A name given a method or a getter in this class's tables: this class and every class
    // derived from it may answer it.
    void markClassKey(std::string_view key);
    // A name stored in the fields of an object of this class.
    void markObjectKey(std::string_view key);
    // Reading anything may answer: the lookup reads a table whose writes are not seen.
    void markEveryKey();
    // A script holds an object's fields table and may write it directly.
    void markFieldsEscaped() { m_fieldsEscaped = true; }
    bool fieldsEscaped() const { return m_fieldsEscaped; }

    bool mayAnswer(std::string_view key);

    // Objects of the type are pushed with this metatable. The first type owns it; a second one
    // makes it shared, which the call reports by returning true.
    bool claim(const std::type_info& type);
    // The one type whose objects carry the metatable; null while none or once shared.
    const std::type_info* owner() const { return m_shared ? nullptr : m_owner; }

private:
    bool insertKey(std::string_view key);
    void forgetAnswers();

    // The last answers, by the address of the name asked for and checked against its text:
    // callbacks are asked for under the same literal again and again. Sets of four, so that the
    // dozen names one message may ask of a class (the player's statistics) stay side by side.
    struct Answer {
        const char* data = nullptr;
        std::string text;
        bool answers = false;
    };
    static constexpr std::size_t kAnswerSets = 8;
    static constexpr std::size_t kAnswerWays = 4;
    static constexpr std::size_t kAnswers = kAnswerSets * kAnswerWays;

    std::vector<LuaClassRecord*> m_derived;
    std::unordered_set<std::string> m_keys;
    bool m_everyKey = false;
    bool m_fieldsEscaped = false;
    Answer m_answers[kAnswers];
    // Per set, the way the next new answer replaces.
    uint8_t m_nextWay[kAnswerSets] = {};
    const std::type_info* m_owner = nullptr;
    bool m_shared = false;
};
