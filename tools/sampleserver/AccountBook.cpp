/*
 * Keeps accounts, characters and tokens in memory for a sample server. parse fills the account
 * list, load feeds it from disk, and the lookup methods return pointers into that list, so a later
 * successful parse invalidates them. Passwords are checked by deriving PBKDF2-SHA256 again with
 * the salt and count stored in the hash field. Access tokens lead back to an account id and can be
 * used repeatedly, while game tokens carry names and an expiry and are erased when redeemed.
 * Nothing here locks, so callers must not use one book from several threads at once.
 */
#include "AccountBook.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace embr::sample {

namespace {

    // Written into each new hash field. matches uses the count found in the field, so a change
    // here leaves existing entries readable; it also sets the cost of unknownAccountHash.
    constexpr int kIterations = 60000;
    // Sizes in raw bytes; as hex each doubles, so a token is 48 characters long. splitHash insists
    // on exactly kHashBytes, so changing that one refuses all hashes stored before.
    constexpr size_t kSaltBytes = 16, kHashBytes = 32, kTokenBytes = 24;
    // Expired tokens are swept once this many wait.
    constexpr size_t kTokenSweep = 256;

    std::string hex(const unsigned char* bytes, size_t size)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (size_t i = 0; i < size; ++i) {
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 15];
        }
        return out;
    }

    // Takes lower-case digits only, as hex writes them. Empty text succeeds with an empty result,
    // and a failure can leave out partly filled.
    bool unhex(const std::string& text, std::string& out)
    {
        if (text.size() % 2 != 0)
            return false;
        out.clear();
        for (size_t i = 0; i < text.size(); i += 2) {
            int value = 0;
            for (size_t j = i; j < i + 2; ++j) {
                const char c = text[j];
                const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (digit < 0)
                    return false;
                // The high digit comes first: "7f" gives 7, then 7 * 16 + 15 = 127.
                value = value * 16 + digit;
            }
            out += static_cast<char>(value);
        }
        return true;
    }

    std::string randomHex(size_t bytes)
    {
        std::string raw(bytes, '\0');
        // Any result but 1 means the buffer was not filled with random bytes, so throwing keeps a
        // guessable token from being issued.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
            throw std::runtime_error("no random bytes");
        return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    }

    std::string derive(const std::string& password, const std::string& salt, int iterations)
    {
        unsigned char out[kHashBytes];
        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out, out)
            != 1)
            throw std::runtime_error("PBKDF2 failed");
        // The hash is raw bytes and may contain zeros, hence the explicit length.
        return std::string(reinterpret_cast<const char*>(out), sizeof out);
    }

    // pbkdf2-sha256$iterations$salt$hash; false for anything else.
    bool splitHash(const std::string& field, int& iterations, std::string& salt, std::string& hash)
    {
        std::vector<std::string> parts;
        std::stringstream in(field);
        // getline yields no empty part after a final '$', so a field that ends right after the
        // salt's '$' has three parts and fails the count below.
        for (std::string part; std::getline(in, part, '$');)
            parts.push_back(part);
        // At most seven digits, so the largest count is 9999999 and stoi can neither throw nor
        // overflow. The part count is tested first because the other tests index into parts.
        if (parts.size() != 4 || parts[0] != "pbkdf2-sha256" || parts[1].empty() || parts[1].size() > 7
            || parts[1].find_first_not_of("0123456789") != std::string::npos)
            return false;
        iterations = std::stoi(parts[1]);
        return iterations > 0 && unhex(parts[2], salt) && !salt.empty() && unhex(parts[3], hash) && hash.size() == kHashBytes;
    }

    bool matches(const std::string& password, const std::string& field)
    {
        int iterations = 0;
        std::string salt, hash;
        if (!splitHash(field, iterations, salt, hash))
            return false;
        const std::string got = derive(password, salt, iterations);
        // Compares in a time that does not depend on where the bytes differ. splitHash has made
        // sure that hash is as long as got, so both reads stay in bounds.
        return CRYPTO_memcmp(got.data(), hash.data(), hash.size()) == 0;
    }

    std::vector<std::string> fields(const std::string& line)
    {
        std::vector<std::string> out;
        std::stringstream in(line);
        // Dropping empty fields makes a run of tabs count as one separator. An entry with a blank
        // field thus comes out short, and parse refuses it by its field count.
        for (std::string field; std::getline(in, field, '\t');)
            if (!field.empty())
                out.push_back(field);
        return out;
    }

} // namespace

// The salt makes two calls with one password return different fields, so a password can only be
// checked through matches, not by comparing fields.
std::string AccountBook::hashPassword(const std::string& password)
{
    unsigned char salt[kSaltBytes];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw std::runtime_error("no random bytes");
    const std::string saltBytes(reinterpret_cast<const char*>(salt), sizeof salt);
    const std::string hash = derive(password, saltBytes, kIterations);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + hex(salt, sizeof salt) + "$"
        + hex(reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
}

// The account line must come before its characters, because parse looks for the owner among the
// accounts already read.
std::string AccountBook::demoFile(const std::string& world)
{
    return "# The sample server's accounts: account<TAB>name<TAB>password hash, character<TAB>account<TAB>name<TAB>world.\n"
           "account\t"
        + std::string(kDemoAccount) + "\t" + hashPassword(kDemoPassword) + "\ncharacter\t" + kDemoAccount + "\tKnight Ann\t" + world
        + "\ncharacter\t" + kDemoAccount + "\tMage Bo\t" + world + "\n";
}

// Works on a local list and replaces m_accounts only at the end, so a bad line leaves the earlier
// accounts in force. Text without entries succeeds and gives an empty book.
bool AccountBook::parse(const std::string& text, std::string& error)
{
    std::vector<Account> accounts;
    std::stringstream in(text);
    int number = 0;
    uint64_t characterId = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        ++number;
        // With CRLF line ends getline leaves the '\r', which would otherwise become part of the
        // last field, the hash or the world.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = fields(line);
        const std::string where = "line " + std::to_string(number) + ": ";
        int iterations = 0;
        std::string salt, hash;
        if (f.size() == 3 && f[0] == "account") {
            if (!splitHash(f[2], iterations, salt, hash)) {
                error = where + "the password field is no pbkdf2-sha256 hash";
                return false;
            }
            for (const Account& known : accounts)
                if (known.name == f[1]) {
                    error = where + "a second account named " + f[1];
                    return false;
                }
            // Ids follow the file's order from 1, so 0 is never an account's id.
            accounts.push_back({ accounts.size() + 1, f[1], f[2], {} });
        } else if (f.size() == 4 && f[0] == "character") {
            Account* owner = nullptr;
            for (Account& account : accounts)
                if (account.name == f[1])
                    owner = &account;
            if (!owner) {
                error = where + "the character's account " + f[1] + " is not listed above it";
                return false;
            }
            // Character ids run on across all accounts instead of starting again for each one.
            owner->characters.push_back({ ++characterId, f[2], f[3] });
        } else {
            error = where + "neither an account nor a character entry (fields are separated by tabs)";
            return false;
        }
    }
    m_accounts = std::move(accounts);
    return true;
}

bool AccountBook::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!parse(text.str(), error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

const AccountBook::Account* AccountBook::authenticate(const std::string& name, const std::string& password) const
{
    const Account* found = nullptr;
    for (const Account& account : m_accounts)
        if (account.name == name)
            found = &account;
    // The hashing runs before found is looked at; returning early for an unknown name would show
    // in the response time.
    const bool good = matches(password, found ? found->passwordHash : unknownAccountHash());
    return found && good ? found : nullptr;
}

const std::string& AccountBook::unknownAccountHash()
{
    // Made once at first use and kept for the life of the process; the random password itself is
    // not stored.
    static const std::string hash = hashPassword(randomHex(kTokenBytes));
    return hash;
}

const AccountBook::Account* AccountBook::accountById(uint64_t id) const
{
    for (const Account& account : m_accounts)
        if (account.id == id)
            return &account;
    return nullptr;
}

const AccountBook::Account* AccountBook::accountByAccessToken(const std::string& token) const
{
    const auto it = m_accessTokens.find(token);
    // Goes through the id instead of a stored pointer, so a token whose account is gone gives
    // null.
    return it == m_accessTokens.end() ? nullptr : accountById(it->second);
}

std::string AccountBook::issueAccessToken(const Account& account)
{
    // Access tokens carry no expiry to sweep by, so at 256 * 16 = 4096 all are dropped and their
    // holders must log in again.
    if (m_accessTokens.size() >= kTokenSweep * 16)
        m_accessTokens.clear();
    std::string token = randomHex(kTokenBytes);
    m_accessTokens[token] = account.id;
    return token;
}

std::string AccountBook::issueGameToken(const Account& account, const std::string& character)
{
    const auto now = std::chrono::steady_clock::now();
    // Removes only expired entries, so the map can grow past 256 while many tokens are still
    // valid.
    if (m_gameTokens.size() >= kTokenSweep)
        std::erase_if(m_gameTokens, [&](const auto& entry) { return entry.second.expires < now; });
    std::string token = randomHex(kTokenBytes);
    // The names are copied as given; that the character belongs to the account is for the caller
    // to check first.
    m_gameTokens[token] = { { account.name, character }, now + kTokenLifetime };
    return token;
}

std::optional<AccountBook::Grant> AccountBook::redeemGameToken(const std::string& token, const std::string& character)
{
    const auto it = m_gameTokens.find(token);
    if (it == m_gameTokens.end())
        return std::nullopt;
    // Copied because the erase destroys the entry. Erasing before the checks means that a late
    // attempt or a wrong character name spends the token as well.
    const PendingGrant pending = it->second;
    m_gameTokens.erase(it);
    if (pending.expires < std::chrono::steady_clock::now() || pending.grant.character != character)
        return std::nullopt;
    return pending.grant;
}

} // namespace embr::sample
