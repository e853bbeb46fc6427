#pragma once

#include <string>

// The long text of the text edit benchmarks: 10,000 bytes of words, a line break every 400
// bytes or so.
inline std::string textEditBenchText()
{
    static const char* const kWords[] = { "the", "bridge", "north", "of", "town", "potions", "meet", "at", "dawn", "bring" };
    std::string text;
    for (int i = 0; text.size() < 10000; ++i) {
        text += kWords[i % 10];
        text += i % 67 == 66 ? '\n' : ' ';
    }
    text.resize(10000);
    return text;
}
