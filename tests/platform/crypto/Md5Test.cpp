/*
 * Checks the hashing and hex helpers against fixed texts and against the shape of their output;
 * the tests share no state.
 */
#include "platform/crypto/Md5.h"

#include <gtest/gtest.h>

TEST(Md5, DigestsMatchKnownValues)
{
    struct Case
    {
        const char* input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Crypto::Md5Hex(c.input), c.hex) << c.input;
    }
}

TEST(Md5, DigestCoversEmbeddedZeroBytes)
{
    // The explicit length of 3 keeps the zero byte and the b. Built from the pointer alone, the
    // string would end after the a, and the inequality below would compare two equal digests.
    const std::string withZero("a\0b", 3);
    EXPECT_NE(Crypto::Md5Hex(withZero), Crypto::Md5Hex("a"));
    EXPECT_EQ(Crypto::Md5Hex(withZero).size(), 32u);
}

TEST(Md5, ToHexWritesTwoLowerCaseDigitsPerByte)
{
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(Crypto::ToHex(bytes), "000fa0ff");
}

TEST(Md5, RandomHexGivesDistinctTextsOfTheAskedLength)
{
    const std::string a = Crypto::RandomHex(16);
    const std::string b = Crypto::RandomHex(16);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}
