#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace embr::sample {

// The accounts and characters of the sample world, read from a text file at start, and the
// tokens the account service hands out for them. The file holds one entry per line, its fields
// separated by tabs (names may hold spaces), '#' starting a comment:
//
//   account   <name>   pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>
//   character <account name>   <character name>   <world>
//
// Passwords are kept only as that salted hash and compared in constant time.
class AccountBook {
public:
    struct Character {
        uint64_t id = 0;
        std::string name;
        std::string world;
    };
    struct Account {
        uint64_t id = 0;
        std::string name;
        std::string passwordHash;
        std::vector<Character> characters;
    };
    // What a game token stands for.
    struct Grant {
        std::string account;
        std::string character;
    };

    static constexpr const char* kDemoAccount = "demo";
    static constexpr const char* kDemoPassword = "emberfall";
    static constexpr const char* kDemoWorld = "Emberland";
    // Tokens are for one login each, soon after they are given.
    static constexpr std::chrono::seconds kTokenLifetime { 120 };

    // The file's text; false with the line's number and fault when an entry cannot be read.
    bool parse(const std::string& text, std::string& error);
    bool load(const std::string& path, std::string& error);
    // The demo account with its two characters on the world, as a file's text.
    static std::string demoFile(const std::string& world);
    // The account line's hash field for a password, with a fresh salt.
    static std::string hashPassword(const std::string& password);

    // The account when the name is known and the password matches it; an unknown name costs
    // the same hashing as a known one, against unknownAccountHash().
    const Account* authenticate(const std::string& name, const std::string& password) const;
    // A hash field of the same kind and cost as hashPassword's, of a password no one is asked.
    static const std::string& unknownAccountHash();
    const Account* accountById(uint64_t id) const;
    const Account* accountByAccessToken(const std::string& token) const;

    // Random tokens: one to read the account with, one to enter the game once.
    std::string issueAccessToken(const Account& account);
    std::string issueGameToken(const Account& account, const std::string& character);
    // The grant of a game token, which is spent by this; none when unknown or expired.
    std::optional<Grant> redeemGameToken(const std::string& token, const std::string& character);

    size_t accountCount() const { return m_accounts.size(); }

private:
    std::vector<Account> m_accounts;
    std::map<std::string, uint64_t> m_accessTokens;
    struct PendingGrant {
        Grant grant;
        std::chrono::steady_clock::time_point expires;
    };
    std::map<std::string, PendingGrant> m_gameTokens;
};

} // namespace embr::sample
