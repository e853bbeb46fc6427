// The accounts file as the sample server reads it, its password hashes and its tokens.
#include "AccountBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::sample {
namespace {

    // A hash field of the password "pw", made once: hashing is slow on purpose.
    const std::string& pwHash()
    {
        // A function-local static is built on the first call, so the tests share one derivation
        // and one salt.
        static const std::string hash = AccountBook::hashPassword("pw");
        return hash;
    }

    // Splits at each '$' and keeps empty fields: "a$$b" gives "a", "" and "b". Text without a '$'
    // comes back as a single field.
    std::vector<std::string> fieldsOf(const std::string& hash)
    {
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t at; (at = hash.find('$', from)) != std::string::npos; from = at + 1)
            parts.push_back(hash.substr(from, at - from));
        // The last field has no '$' after it, so the loop leaves it to be added here.
        parts.push_back(hash.substr(from));
        return parts;
    }

    TEST(AccountBookTest, ReadsAccountsAndTheirCharactersAroundCommentsBlankLinesAndCarriageReturns)
    {
        AccountBook book;
        std::string error;
        // Mixes both line endings, puts a space inside an account name, and lists Ann's second
        // character after Bo's account: a character belongs to the account it names, not to the
        // one last read.
        const std::string text = "# accounts\n\naccount\tann\t" + pwHash() + "\r\ncharacter\tann\tKnight Ann\tEmberland\n"
            + "account\tbo b\t" + pwHash() + "\n# a comment between\ncharacter\tbo b\tMage Bo\tOther World\r\n"
            + "character\tann\tThird One\tEmberland\n";
        ASSERT_TRUE(book.parse(text, error)) << error;
        ASSERT_EQ(book.accountCount(), 2u);
        const AccountBook::Account* ann = book.authenticate("ann", "pw");
        ASSERT_NE(ann, nullptr);
        ASSERT_EQ(ann->characters.size(), 2u);
        EXPECT_EQ(ann->characters[0].name, "Knight Ann");
        EXPECT_EQ(ann->characters[0].world, "Emberland");
        EXPECT_EQ(ann->characters[1].name, "Third One");
        const AccountBook::Account* bob = book.authenticate("bo b", "pw");
        ASSERT_NE(bob, nullptr);
        ASSERT_EQ(bob->characters.size(), 1u);
        EXPECT_EQ(bob->characters[0].world, "Other World");
        // Every character has a number of its own, across the accounts.
        EXPECT_NE(bob->characters[0].id, ann->characters[0].id);
        EXPECT_NE(bob->characters[0].id, ann->characters[1].id);
        // Compares addresses: both lookups must lead to the same stored account, not to a copy.
        EXPECT_EQ(book.accountById(ann->id), ann);
    }

    TEST(AccountBookTest, RefusesAMalformedFileNamingTheLineAndKeepsWhatItHad)
    {
        const std::string good = "account\tann\t" + pwHash() + "\n";
        const std::vector<std::string> parts = fieldsOf(pwHash());
        ASSERT_EQ(parts.size(), 4u);
        // The fields are scheme, iteration count, salt and hash, in the order the cases below put
        // them together again.
        const std::string salt = parts[2], hash = parts[3];
        struct Case {
            std::string text;
            std::string error;
        };
        const Case cases[] = {
            { "account\tann\tsecret\n", "line 1: the password field is no pbkdf2-sha256 hash" },
            { "account\tann\tsha1$60000$" + salt + "$" + hash + "\n", "line 1: the password field" },
            { "account\tann\tpbkdf2-sha256$6e4$" + salt + "$" + hash + "\n", "line 1: the password field" },
            { "account\tann\tpbkdf2-sha256$0$" + salt + "$" + hash + "\n", "line 1: the password field" },
            { "account\tann\tpbkdf2-sha256$99999999$" + salt + "$" + hash + "\n", "line 1: the password field" },
            { "account\tann\tpbkdf2-sha256$60000$" + salt + "a$" + hash + "\n", "line 1: the password field" },
            { "account\tann\tpbkdf2-sha256$60000$" + salt + "$" + hash.substr(2) + "\n", "line 1: the password field" },
            { "account\tann\tpbkdf2-sha256$60000$$" + hash + "\n", "line 1: the password field" },
            { good + good, "line 2: a second account named ann" },
            { "character\tann\tKnight Ann\tEmberland\n" + good, "line 1: the character's account ann is not listed above it" },
            { good + "character\tann\tKnight Ann\n", "line 2: neither an account nor a character entry" },
            { "account ann " + pwHash() + "\n", "line 1: neither an account nor a character entry (fields are separated by tabs)" },
            { "# fine\n\nplayer\tann\n", "line 3: neither an account nor a character entry" },
        };
        for (const Case& c : cases) {
            AccountBook book;
            std::string error;
            // The book is filled first, so that the failed parse has something it could destroy.
            ASSERT_TRUE(book.parse(good + "character\tann\tKept\tEmberland\n", error)) << error;
            EXPECT_FALSE(book.parse(c.text, error)) << c.text;
            // rfind from position 0 matches only at the start, so the table may give just the
            // beginning of a message.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error << " for " << c.text;
            ASSERT_EQ(book.accountCount(), 1u) << c.text;
            // The kept account has to work, not only be counted: its password still matches and
            // its character is still there. In the duplicate case the refused text names ann too,
            // so a half-applied parse would show in the missing character.
            const AccountBook::Account* kept = book.authenticate("ann", "pw");
            ASSERT_NE(kept, nullptr) << c.text;
            EXPECT_EQ(kept->characters.at(0).name, "Kept");
        }
    }

    TEST(AccountBookTest, HashesAreSaltedAndOnlyTheRightPasswordMatches)
    {
        // A fresh salt makes the second hash of the same password differ from the first.
        const std::string again = AccountBook::hashPassword("pw");
        EXPECT_NE(again, pwHash()) << "the same salt twice";
        AccountBook book;
        std::string error;
        // Two accounts with the same password but different salts both open, so each check must
        // use the salt stored with its own hash.
        ASSERT_TRUE(book.parse("account\tann\t" + pwHash() + "\naccount\tbo\t" + again + "\n", error)) << error;
        EXPECT_NE(book.authenticate("ann", "pw"), nullptr);
        EXPECT_NE(book.authenticate("bo", "pw"), nullptr);
        // Near misses: nothing, a prefix, a trailing space, another case, an extra letter and
        // swapped letters.
        for (const char* wrong : { "", "p", "pw ", "PW", "pww", "wp" })
            EXPECT_EQ(book.authenticate("ann", wrong), nullptr) << wrong;
        // Names are compared exactly, so case and a trailing space matter.
        for (const char* unknown : { "", "Ann", "ann ", "carl" })
            EXPECT_EQ(book.authenticate(unknown, "pw"), nullptr) << unknown;
        // No hash field is stored for an empty password that an unknown name could match.
        EXPECT_EQ(AccountBook().authenticate("", ""), nullptr);
    }

    TEST(AccountBookTest, AnUnknownNameIsHashedAsDearlyAsAWrongPassword)
    {
        // The stand-in for the unknown account is a hash of the same kind and cost as the
        // accounts' own: refusing an unknown name takes the same derivation as a wrong password.
        const std::vector<std::string> stand = fieldsOf(AccountBook::unknownAccountHash());
        const std::vector<std::string> real = fieldsOf(pwHash());
        ASSERT_EQ(stand.size(), 4u);
        // Scheme and iteration count must be equal, as they set the cost of the derivation. The
        // salt and the hash need only the same length, since their contents differ by nature.
        EXPECT_EQ(stand[0], real[0]);
        EXPECT_EQ(stand[1], real[1]);
        EXPECT_EQ(stand[2].size(), real[2].size());
        EXPECT_EQ(stand[3].size(), real[3].size());
        // The same address on both calls shows that the hash is kept; making a new one for each
        // unknown name would add a derivation.
        EXPECT_EQ(&AccountBook::unknownAccountHash(), &AccountBook::unknownAccountHash());
        // And it is no hash of the empty password, which an account could have.
        AccountBook book;
        std::string error;
        // Using the hash as an account's password field puts it through the ordinary check, and
        // also shows that parse accepts its format.
        ASSERT_TRUE(book.parse("account\tx\t" + AccountBook::unknownAccountHash() + "\n", error)) << error;
        EXPECT_EQ(book.authenticate("x", ""), nullptr);
    }

    TEST(AccountBookTest, GameTokensAreSpentOnceAndOnlyForTheirCharacter)
    {
        AccountBook book;
        std::string error;
        ASSERT_TRUE(book.parse("account\tann\t" + pwHash() + "\ncharacter\tann\tKnight Ann\tEmberland\n", error)) << error;
        // A reference to the account inside the book, whose address is compared again at the end
        // of the test.
        const AccountBook::Account& ann = *book.authenticate("ann", "pw");

        const std::string token = book.issueGameToken(ann, "Knight Ann");
        // A second token for the same character differs from the first and does not cancel it: the
        // first is still redeemed below.
        EXPECT_NE(token, book.issueGameToken(ann, "Knight Ann"));
        const std::optional<AccountBook::Grant> grant = book.redeemGameToken(token, "Knight Ann");
        ASSERT_TRUE(grant);
        EXPECT_EQ(grant->account, "ann");
        EXPECT_EQ(grant->character, "Knight Ann");
        EXPECT_FALSE(book.redeemGameToken(token, "Knight Ann")) << "spent twice";

        // A token tried for another character is spent too: it cannot be tried again.
        const std::string other = book.issueGameToken(ann, "Knight Ann");
        EXPECT_FALSE(book.redeemGameToken(other, "Mage Bo"));
        EXPECT_FALSE(book.redeemGameToken(other, "Knight Ann"));
        EXPECT_FALSE(book.redeemGameToken("", "Knight Ann"));

        const std::string access = book.issueAccessToken(ann);
        // An access token leads back to the stored account itself, and one extra character is
        // enough to make it unknown.
        EXPECT_EQ(book.accountByAccessToken(access), &ann);
        EXPECT_EQ(book.accountByAccessToken(access + "0"), nullptr);
        EXPECT_EQ(book.accountByAccessToken(""), nullptr);
        EXPECT_EQ(book.accountByAccessToken(token), nullptr) << "a game token reads no account";
    }

    TEST(AccountBookTest, TheDemoFileReadsBackWithItsTwoCharacters)
    {
        AccountBook book;
        std::string error;
        ASSERT_TRUE(book.parse(AccountBook::demoFile("Elsewhere"), error)) << error;
        const AccountBook::Account* demo = book.authenticate(AccountBook::kDemoAccount, AccountBook::kDemoPassword);
        ASSERT_NE(demo, nullptr);
        ASSERT_EQ(demo->characters.size(), 2u);
        EXPECT_EQ(demo->characters[0].name, "Knight Ann");
        EXPECT_EQ(demo->characters[1].name, "Mage Bo");
        // The world given to demoFile is the one its characters are placed in, checked here on the
        // second.
        EXPECT_EQ(demo->characters[1].world, "Elsewhere");
        // The file must carry the demo password only as a hash, never as readable text.
        EXPECT_EQ(AccountBook::demoFile("Elsewhere").find(AccountBook::kDemoPassword), std::string::npos);
    }

} // namespace
} // namespace embr::sample
