#pragma once

#include "client/things/const.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

// The game's configuration that every library of the game layer reads: the protocol features,
// the client and protocol versions, the server beat, the language of the floor texts and what
// the login packets say of the program. The session sets it (its setters check and announce a
// change; these only store), everything else reads it. Main thread only.
class GameConfig {
public:
    // The numbered protocol features 0 to 100; any other number throws std::out_of_range, as a
    // script's call of a number out of range must fail the same way whatever the library.
    bool getFeature(Kzn::GameFeature feature) const { return m_features.test(checkedFeature(feature)); }
    void setFeature(Kzn::GameFeature feature, bool enabled) { m_features.set(checkedFeature(feature), enabled); }
    void enableFeature(Kzn::GameFeature feature) { setFeature(feature, true); }
    void disableFeature(Kzn::GameFeature feature) { setFeature(feature, false); }
    void resetFeatures() { m_features.reset(); }
    static size_t checkedFeature(int feature);

    // 0 until a version is chosen.
    int getClientVersion() const { return m_clientVersion; }
    void setClientVersion(int version) { m_clientVersion = version; }
    int getProtocolVersion() const { return m_protocolVersion; }
    void setProtocolVersion(int version) { m_protocolVersion = version; }

    // The shortest step the server allows, in milliseconds (50 until its login says otherwise).
    int getServerBeat() const { return m_serverBeat; }
    void setServerBeat(int beat) { m_serverBeat = beat; }

    // The language of the floor text beside the quest arrow (1 by default).
    int getLanguage() const { return m_language; }
    void setLanguage(int language) { m_language = language; }

    // The operating-system code both login packets carry: a custom code of 0 or more, else this
    // platform's (11 stands for Linux).
    uint16_t getOs() const { return static_cast<uint16_t>(m_customOs >= 0 ? m_customOs : kPlatformOs); }
    void setCustomOs(int os) { m_customOs = os; }

    // The program's version; its first three dot-separated numbers go into the game login packet.
    const std::string& getApplicationVersion() const { return m_applicationVersion; }
    void setApplicationVersion(const std::string& version) { m_applicationVersion = version; }

    // With feature 22 the first letter of every word (the first byte and each after a space) is
    // upper-cased as Latin-1: a-z and the accented small letters; the division sign and the y
    // with diaeresis, which have no capital, stay.
    std::string formatCreatureName(const std::string& name) const;

private:
    static constexpr int kPlatformOs = 11;

    std::bitset<Kzn::LastGameFeature> m_features;
    int m_clientVersion = 0;
    int m_protocolVersion = 0;
    int m_serverBeat = 50;
    int m_language = 1;
    int m_customOs = -1;
    std::string m_applicationVersion = "1.0";
};

extern GameConfig g_gameConfig;
