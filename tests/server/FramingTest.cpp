/*
 * Checks the text form of protocol messages: a request is a JSON object with its tag directly
 * behind it, while replies and pushes are JSON objects with header members. The tests pin down
 * where a request is cut, how the tag follows from the object and the salt, and how unprintable
 * text is escaped and shortened. They share no state and call the functions directly, without a
 * server or connection.
 */
#include "server/Framing.h"

#include <gtest/gtest.h>

#include "platform/json/Json.h"

using namespace HoldoutServer;

TEST(Framing, SplitFindsTheObjectEndAndTheTag)
{
    struct Case
    {
        const char* frame;
        bool ok;
        const char* object;
        const char* tag;
    };
    const Case cases[] = {
        {R"({"id":"a","index":1}abcd1234)", true, R"({"id":"a","index":1})", "abcd1234"},
        {R"({"p":{"s":"}{\"]"},"a":[1,[2]]}0123abcd)", true, R"({"p":{"s":"}{\"]"},"a":[1,[2]]})",
         "0123abcd"},
        {R"({"s":"back\\"}x)", true, R"({"s":"back\\"})", "x"},
        {R"({"noreply":true})", true, R"({"noreply":true})", ""},
        {R"({"open":1)", false, "", ""},
        {R"({"s":"ends in an escape\)", false, "", ""},
        {R"([1,2]abcd)", false, "", ""},
        {R"( {"lead":1})", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases)
    {
        // The 64 is the nesting limit. Braces inside strings and escaped quotes must not end the
        // object.
        const SplitFrame s = SplitRequestFrame(c.frame, 64);
        EXPECT_EQ(s.ok, c.ok) << c.frame;
        if (c.ok)
        {
            EXPECT_EQ(s.object, c.object) << c.frame;
            EXPECT_EQ(s.tag, c.tag) << c.frame;
        }
    }
    // With 65 arrays inside the object the nesting passes 64, so the frame is refused although its
    // brackets balance.
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    EXPECT_FALSE(SplitRequestFrame("{\"a\":" + deep + "}", 64).ok);
}

TEST(Framing, TagIsTheFirstFourMd5BytesOfTheAsciiTextAndSalt)
{
    const std::string salt = "1.04.0021Hq7#Zt2w";
    EXPECT_EQ(RequestTag(R"({"id":"a","index":1})", salt), "c533f3a3");
    // A character outside ASCII counts as "?" per UTF-16 unit: an emoji is two.
    EXPECT_EQ(RequestTag("{\"id\":\"echo\",\"index\":7,\"payload\":{\"t\":\"caf\xc3\xa9 "
                         "\xf0\x9f\x98\x80\"}}",
                         salt),
              "08dbe059");
    // The accented letter is two UTF-8 bytes but one UTF-16 unit, hence a single "?".
    EXPECT_EQ(RequestTag("{\"t\":\"\xc3\xa9\"}", salt), RequestTag("{\"t\":\"?\"}", salt));
    EXPECT_TRUE(IsWellFormedTag("0a1b2c3d"));
    // In turn: capitals, seven digits, nine digits, a letter outside hex, and nothing.
    for (const char* bad : {"0A1B2C3D", "0a1b2c3", "0a1b2c3d4", "0a1b2c3g", ""})
    {
        EXPECT_FALSE(IsWellFormedTag(bad)) << bad;
    }
}

TEST(Framing, RepliesAndPushesCarryTheHeaderMembers)
{
    const auto reply = Json::Parse(WriteReply("cmd \"q\"", 12, R"({"_custom":{}})", "ERR_X", 99));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply->Find("id")->GetString(), "cmd \"q\"");
    EXPECT_EQ(reply->Find("index")->GetInt32(), 12);
    EXPECT_TRUE(reply->Find("payload")->IsObject());
    EXPECT_EQ(*reply->Find("error")->GetString(), "ERR_X");
    EXPECT_EQ(reply->Find("ts")->GetInt64(), 99);

    const auto push = Json::Parse(WritePush("kv4sync", "{}", 5));
    ASSERT_TRUE(push);
    EXPECT_EQ(push->Find("index")->GetInt32(), -1);
    // A push has no error member at all, not an empty one.
    EXPECT_EQ(push->Find("error"), nullptr);
}

TEST(Framing, PrintableEscapesControlsAndCuts)
{
    EXPECT_EQ(Printable("a\nb\x01", 80), "a\\nb\\x01");
    // The limit counts the characters kept; the dots come on top of it.
    EXPECT_EQ(Printable("abcdef", 3), "abc...");
}
