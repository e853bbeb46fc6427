/*
 * Defines the shared configuration object, checks feature numbers before they index the bit set,
 * and capitalises creature names when their feature is on.
 */
#include "client/things/GameConfig.h"

#include "framework/stdext/text.h"

#include <stdexcept>

GameConfig g_gameConfig;

size_t GameConfig::checkedFeature(int feature)
{
    if (feature < 0 || feature >= static_cast<int>(Kzn::LastGameFeature))
        throw std::out_of_range("invalid bitset position");
    return static_cast<size_t>(feature);
}

std::string GameConfig::formatCreatureName(const std::string& name) const
{
    std::string formatted = name;
    if (!getFeature(static_cast<Kzn::GameFeature>(22)))
        return formatted;
    bool wordStart = true;
    for (char& c : formatted) {
        const bool space = c == ' ';
        if (wordStart)
            c = stdext::latin1_toupper(c);
        // Follows every space, so a letter after two spaces is still raised.
        wordStart = space;
    }
    return formatted;
}
