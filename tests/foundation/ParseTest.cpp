/*
 * Feeds short texts to the tokenizer and the tree reader and checks the tokens, the tree's shape,
 * the exact number values and the errors logged. Token tests go through Tokens, which pulls tokens
 * inside the Parse::Text callback until Stop and copies them out; Kinds and Dump then flatten
 * tokens or trees to one string, so that an expectation is a single literal. Number tests hold the
 * tree against the tokenizer, or either against strtod or the value first written. Where log lines
 * matter, a ConsoleRecorder is built before the read it has to observe.
 */
#include "foundation/Parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "platform/json/Json.h"
#include "support/ConsoleRecorder.h"

using Kv4::Parse;
using Kv4::ParseNode;
using Kv4::ParsePos;
using Kv4::ParseToken;
using Kv4::ParseValue;
using T = Kv4::ParseToken;

namespace
{
// A token copied out of the read buffer. The text is an owned string, so it can still be compared
// after Parse::Text has returned; i and f stay 0 unless the token is an Int or a Float.
struct Tok
{
    ParseToken t;
    std::string text;  // text tokens
    std::int64_t i = 0;
    double f = 0;
};

std::vector<Tok> Tokens(const std::string& s)
{
    std::vector<Tok> out;
    Parse::Text(s,
                [&](char* str, ParsePos& end)
                {
                    // Token moves `end` forward, and the loop leaves at Stop. The bound of 1000
                    // turns a tokenizer that never reaches Stop into a failed comparison instead
                    // of a hang.
                    for (int guard = 0; guard < 1000; ++guard)
                    {
                        ParseValue pv;
                        const ParseToken t = Parse::Token(pv, str, end);
                        if (t == ParseToken::Stop)
                        {
                            return;
                        }
                        // The kind has to be handed back to pv, because the value does not say by
                        // itself which of its fields holds the result.
                        Tok tok{t, std::string(pv.Text(t)), 0, 0};
                        if (t == ParseToken::Int)
                        {
                            tok.i = pv.i;
                        }
                        if (t == ParseToken::Float)
                        {
                            tok.f = pv.f;
                        }
                        out.push_back(tok);
                    }
                });
    return out;
}

// Writes the enum number of each token followed by a space, so expected strings end in a space
// too: "a:1" gives "6 9 ". Stop is not in the list, since Tokens leaves before storing it.
std::string Kinds(const std::string& s)
{
    std::string out;
    for (const auto& t : Tokens(s))
    {
        out += std::to_string(static_cast<int>(t.t)) + " ";
    }
    return out;
}

// A compact rendering of a tree: text as 'x' (names with ':'), numbers, lists in brackets.
std::string Dump(const ParseNode::List& list)
{
    std::string out;
    for (const auto& n : list)
    {
        switch (n.token)
        {
            case T::Let:
                out += "'" + std::string(n.Text()) + "':";
                break;
            case T::Sym:
                out += "s'" + std::string(n.Text()) + "'";
                break;
            case T::Str:
                out += "'" + std::string(n.Text()) + "'";
                break;
            case T::Int:
                out += "i" + std::to_string(n.Int());
                break;
            case T::Float:
                // std::to_string prints six decimals, so 2.5 appears as f2.500000. Tests that need
                // the exact value compare Float() instead.
                out += "f" + std::to_string(n.Float());
                break;
            // Separators are nodes of their own in a list: [1,2] has three children, and the
            // second number is at index 2.
            case T::Comma:
                out += ",";
                break;
            case T::Brace:
                out += "{" + Dump(n.Children()) + "}";
                break;
            case T::Bracket:
                out += "[" + Dump(n.Children()) + "]";
                break;
            case T::Paren:
                out += "(" + Dump(n.Children()) + ")";
                break;
            default:
                out += "?";
                break;
        }
    }
    return out;
}

std::string Dump(const Kv4::ParseTree& tree)
{
    return Dump(tree.List());
}
}  // namespace

TEST(Parse, TokenKindsOfEachCharacterClass)
{
    struct Case
    {
        const char* in;
        const char* kinds;
    };
    // The numbers can be read off the simple rows: 1 is any of the three closers, 2, 3 and 4 open
    // a brace, bracket or paren, 5 is a comma, 6 a name with its colon, 7 a bare word, 8 quoted
    // text, 9 an integer and 10 a float. A space before the colon splits a name into a Str and a
    // Let, and a sign without a digit or a leading point makes a bare word. Brackets and quotes
    // inside a bare word do not end it.
    const Case cases[] = {
        {"[ ] { } ( ) ,", "3 1 2 1 4 1 5 "},
        {"\"a\":1", "6 9 "},
        {"a:1", "6 9 "},
        {"\"a\" :1", "8 6 9 "},
        {"true false null", "7 7 7 "},
        {"-5 +5 - -x .5", "9 9 7 7 7 "},
        {"1. 0.50", "10 10 "},
        {"12-3", "9 9 "},
        {"1e5", "10 "},
        {"1e", "9 7 "},
        {"12abc", "9 7 "},
        {"\x0b", "7 "},
        {"a{b\"c", "7 "},
        {"\xC3\xA9t\xC3\xA9", "7 "},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Kinds(c.in), c.kinds) << c.in;
    }
}

TEST(Parse, TokenValues)
{
    auto t = Tokens("-5 +5 12-3 1. 0.50 -0.25 \"x\\\"y\" sym: :");
    // The ten count "12-3" as two tokens, since a minus after digits starts a new number, and the
    // lone colon as one.
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[0].i, -5);
    EXPECT_EQ(t[1].i, 5);
    EXPECT_EQ(t[2].i, 12);
    EXPECT_EQ(t[3].i, -3);
    EXPECT_EQ(t[4].f, 1.0);
    EXPECT_EQ(t[5].f, 0.5);
    EXPECT_EQ(t[6].f, -0.25);
    EXPECT_EQ(t[7].text, "x\"y");
    EXPECT_EQ(t[8].t, T::Let);
    EXPECT_EQ(t[8].text, "sym");
    // A colon with no name directly before it is still a Let, with empty text.
    EXPECT_EQ(t[9].t, T::Let);
    EXPECT_EQ(t[9].text, "");
}

TEST(Parse, StringEscapes)
{
    struct Case
    {
        const char* in;
        std::string out;
    };
    // A high and a low surrogate in a row join into one character: d83d and de00 give U+1F600,
    // four bytes in UTF-8. A surrogate without its partner becomes U+FFFD (EF BF BD), so the pair
    // in the wrong order yields two of them.
    const Case cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d!")", "\xEF\xBF\xBD!"},
        {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\u0041")", "A"},
    };
    for (const auto& c : cases)
    {
        const auto t = Tokens(c.in);
        ASSERT_EQ(t.size(), 1u) << c.in;
        EXPECT_EQ(t[0].t, T::Str);
        EXPECT_EQ(t[0].text, c.out) << c.in;
    }
    // An escaped zero is an ordinary character and the text goes on behind it, unlike a raw NUL
    // byte, which ends the whole read. The expected string needs its explicit length, or it would
    // stop after the "a".
    const auto nul = Tokens(R"("a\u0000b")");
    ASSERT_EQ(nul.size(), 1u);
    EXPECT_EQ(nul[0].text, std::string("a\0b", 3));
}

TEST(Parse, UnreadableStringsStopWithoutThrowing)
{
    const char* cases[] = {R"("abc)", R"("a\qb")", R"("\u12")", R"("\u12G4")", R"("\)", "\"\\u"};
    for (const char* c : cases)
    {
        // The string stands between two integers. Only the leading 1 comes out: the bad string
        // yields no token, and the read does not pick up again at the 2.
        EXPECT_EQ(Kinds(std::string("1 ") + c + " 2"), "9 ") << c;
    }
}

TEST(Parse, HugeIntegersBecomeDoublesInsteadOfWrapping)
{
    // The first two values are the limits of a 64-bit integer and stay Int; one past the upper
    // limit turns into a Float. The fourth is 2^64 + 1, which would come out as 1 if the digits
    // were added up with wrapping.
    auto t = Tokens(
        "9223372036854775807 -9223372036854775808 9223372036854775808 "
        "18446744073709551617 -99999999999999999999");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].t, T::Int);
    EXPECT_EQ(t[0].i, INT64_MAX);
    EXPECT_EQ(t[1].t, T::Int);
    EXPECT_EQ(t[1].i, INT64_MIN);
    EXPECT_EQ(t[2].t, T::Float);
    EXPECT_EQ(t[2].f, 9223372036854775808.0);
    EXPECT_EQ(t[3].t, T::Float);
    EXPECT_EQ(t[3].f, 18446744073709551617.0);
    EXPECT_EQ(t[4].f, -1e20);
}

TEST(Parse, DecimalsAreCorrectlyRounded)
{
    const char* texts[] = {"0.1",
                           "0.33333333333333331",
                           "0.10000000149011612",
                           "1.7976931348623157",
                           "123456.789012345678901234567890",
                           "0.000000000000000000000000000001"};
    for (const char* s : texts)
    {
        const auto t = Tokens(s);
        ASSERT_EQ(t.size(), 1u);
        // strtod is the reference and the comparison is exact, so a result one unit off in the
        // last place fails. The fifth text has 30 digits, more than a 64-bit integer can hold, so
        // it cannot be read by gathering all its digits in one.
        EXPECT_EQ(t[0].f, std::strtod(s, nullptr)) << s;
    }
}

TEST(Parse, ExponentFormsReadAsTheFloatsTheyAre)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // The stand-in server writes lower-case exponents, the client's own writer upper case.
    const Case cases[] = {{"1e-05", 1e-05},       {"1e+16", 1e16},     {"1E-05", 1e-05},
                          {"1E+16", 1e16},        {"-2.5e3", -2500.0}, {"7E2", 700.0},
                          {"1.5e-300", 1.5e-300}, {"1e400", HUGE_VAL}, {"-1e-400", -0.0}};
    for (const Case& c : cases)
    {
        // The brackets put a closer right behind the number, so the three tokens also show that
        // the exponent ends where it should and leaves the closer unread.
        const auto t = Tokens(std::string("[") + c.text + "]");
        ASSERT_EQ(t.size(), 3u) << c.text;
        EXPECT_EQ(t[1].t, T::Float) << c.text;
        EXPECT_EQ(t[1].f, c.value) << c.text;
    }
    // Without digits after it, the letter is no exponent.
    const auto t = Tokens("1east 2e+");
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0].t, T::Int);
    EXPECT_EQ(t[0].i, 1);
    EXPECT_EQ(t[1].t, T::Sym);
}

TEST(Parse, EveryNumberEitherSideWritesReadsBackExactly)
{
    // The list takes in the smallest positive double (5e-324), nearly the largest float widened to
    // double, the largest double, and 2.5e-8f, a float whose widened value is not the double
    // 2.5e-8 and needs more digits to be told apart from it.
    const double values[] = {1e-05,
                             1e16,
                             0.1,
                             -0.000123,
                             123456789.125,
                             3.4028234663852886e38,
                             1e-300,
                             5e-324,
                             1.7976931348623157e308,
                             0.3333333333333333,
                             2.5e-8f,
                             1e22,
                             -9007199254740993.0};
    for (const double v : values)
    {
        std::string client;
        Kv4::Json::AppendRoundTrip(client, v);
        const std::string server = ::Json::Serialize(::Json::Value(v));
        for (const std::string& text : {client, server})
        {
            const auto tree = Parse::Tree("[" + text + "]");
            ASSERT_EQ(tree.size(), 1u) << text;
            ASSERT_EQ(tree[0].Children().size(), 1u) << text;
            const ParseNode& n = tree[0].Children()[0];
            // An integral double may be written as plain digits and read as an integer.
            ASSERT_TRUE(n.token == T::Float || n.token == T::Int) << text;
            // The cast back loses nothing: the digits came from a double, so the integer they
            // spell has an exact double. A whole value too big for 64 bits, such as 1e22, is read
            // as a Float even when written as plain digits.
            const double back = n.token == T::Float ? n.Float() : static_cast<double>(n.Int());
            EXPECT_EQ(back, v) << text;
        }
    }
}

TEST(Parse, TreeReadsEveryNumberAsTheFullReaderDoes)
{
    // The tree reads short integers and plain decimals itself; whatever it reads so must come
    // out bit for bit as the full reader gives it, and the rest is left to that reader.
    const char* texts[] = {"0",
                           "-0",
                           "+7",
                           "0.5",
                           "-0.0",
                           "+1.25",
                           "-7.125",
                           "00.5",
                           "123.456",
                           "5.",
                           "-5.",
                           "1.5e3",
                           "1.5E-2",
                           "2.e5",
                           "0.1234567890123456",
                           "123456789012.345678",
                           "1234567890123456.78",
                           "9007199254740993.0",
                           "9007199254740992.5",
                           "0.0000000000000000000001",
                           "0.00000000000000000000001",
                           "999999999999999999",
                           "1000000000000000000",
                           "12345678901234567890.5"};
    for (const char* text : texts)
    {
        // Tokens calls Parse::Token directly, which gives the reference value for the same text.
        const auto expected = Tokens(text);
        ASSERT_EQ(expected.size(), 1u) << text;
        // Inside a list, and at the very end of the text (a number that ends the read).
        for (const std::string& framed : {std::string("[") + text + ",1]", std::string("[") + text})
        {
            const auto tree = Parse::Tree(framed);
            ASSERT_EQ(tree.size(), 1u) << framed;
            ASSERT_FALSE(tree[0].Children().empty()) << framed;
            const ParseNode& n = tree[0].Children()[0];
            EXPECT_EQ(n.token, expected[0].t) << framed;
            if (n.IsInt())
            {
                EXPECT_EQ(n.Int(), expected[0].i) << framed;
            }
            else
            {
                const double got = n.Float();
                // The bytes are compared because == takes -0.0 and 0.0 as equal, and the sign of
                // "-0.0" has to survive.
                EXPECT_EQ(std::memcmp(&got, &expected[0].f, sizeof got), 0)
                    << framed << ": " << got << " against " << expected[0].f;
            }
        }
    }
}

TEST(Parse, StringBytesThatNeedCareAtEveryPlaceOfABlock)
{
    // Strings are scanned sixteen bytes and checked for UTF-8 eight bytes at a time: each byte
    // that ends, escapes or has to be mended is put at every place of the first blocks.
    struct Case
    {
        const char* name;
        std::string in;   // what stands at the place in the reply
        std::string out;  // what the string then holds there
    };
    const Case cases[] = {
        {"escaped quote", "\\\"", "\""},
        {"escape", "\\n", "\n"},
        {"unicode escape", "\\u00e9", "\xC3\xA9"},
        {"two-byte character", "\xC3\xA9", "\xC3\xA9"},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"invalid byte", "\xFF", "\xEF\xBF\xBD"},
        {"lone continuation byte", "\x80", "\xEF\xBF\xBD"},
        {"truncated sequence", "\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"control byte", "\x01", "\x01"},
        {"tab", "\t", "\t"},
    };
    for (const Case& c : cases)
    {
        // The places 0 to 17 cover sixteen bytes and a little more, so multi-byte characters also
        // start in one stretch of sixteen and end in the next: at place 15, a four-byte character
        // has three bytes beyond it. The tails of 0, 3 and 20 put the closing quote right behind
        // the special bytes, near them, or well past them.
        for (std::size_t at = 0; at <= 17; ++at)
        {
            for (const std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{20}})
            {
                const std::string before(at, 'a');
                const std::string rest(after, 'b');
                // The 1 behind the string shows that the closing quote was found at the right
                // place. If the quote were missed or a byte of the string taken for it, there
                // would not be three items: string, comma, number.
                const auto tree = Parse::Tree("[\"" + before + c.in + rest + "\",1]");
                ASSERT_EQ(tree.size(), 1u);
                const auto items = tree[0].Children();
                ASSERT_EQ(items.size(), 3u) << c.name << " at " << at;
                EXPECT_EQ(items[0].Text(), before + c.out + rest) << c.name << " at " << at;
                EXPECT_EQ(items[2].Int(), 1) << c.name << " at " << at;
            }
        }
    }
}

TEST(Parse, StringEndingInsideABlock)
{
    // A string that is the last thing in the text, with and without its closing quote, for
    // every length across the first blocks.
    TestSupport::ConsoleRecorder console;
    // Up to 33 bytes covers two runs of sixteen and the first byte of a third, the empty string
    // included.
    for (std::size_t n = 0; n <= 33; ++n)
    {
        const std::string text(n, 'x');
        const auto closed = Parse::Tree("\"" + text + "\"");
        ASSERT_EQ(closed.size(), 1u) << n;
        EXPECT_EQ(closed[0].Text(), text) << n;
        // C3 announces a second byte, but the closing quote comes instead. The C3 alone is
        // replaced, and the quote must still end the string, not be swallowed as part of the
        // character.
        const auto mended = Parse::Tree("\"" + text + "\xC3\"");
        ASSERT_EQ(mended.size(), 1u) << n;
        EXPECT_EQ(mended[0].Text(), text + "\xEF\xBF\xBD") << n;
        // Without its closing quote the string is dropped whole, not kept as far as it goes, and
        // as nothing stood before it the tree is empty.
        EXPECT_TRUE(Parse::Tree("\"" + text).empty()) << n;
    }
    EXPECT_TRUE(console.ContainsError("unreadable string"));
}

TEST(Parse, TreeOfACompactReply)
{
    const auto tree = Parse::Tree(R"({"id":"user","v":[1,2.5,"x"],"o":{"k":true},"e":[]})");
    // The words true, false and null have no kind of their own: they arrive as Sym nodes, and
    // their meaning is left to the conversion of the value.
    EXPECT_EQ(Dump(tree), "{'id':'user','v':[i1,f2.500000,'x'],'o':{'k':s'true'},'e':[]}");
}

TEST(Parse, TreeShapes)
{
    struct Case
    {
        const char* in;
        const char* dump;
    };
    // Closers are not matched by kind, so "}" ends a list opened by "[". Lists still open at the
    // end of the text are closed there, while a closer with no open list ends the read: "1 ] 2"
    // keeps only the 1.
    const Case cases[] = {
        {"a:1", "'a':i1"},
        {"{\"a\" :1}", "{'a''':i1}"},
        {"[1}", "[i1]"},
        {"[1", "[i1]"},
        {"[[[", "[[[]]]"},
        {"1 ] 2", "i1"},
        {"(a, b)", "(s'a',s'b')"},
        {R"(["a\/b"])", "['a/b']"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Dump(Parse::Tree(c.in)), c.dump) << c.in;
    }
}

TEST(Parse, TreeFromOffsetReadsThePayloadAndStopsAtTheFrameCloser)
{
    const std::string frame = R"({"index":3,"payload":{"a":1},"id":"x"})";
    const auto off = static_cast<std::int64_t>(frame.find("{\"a\""));
    // The read starts inside the frame, so the payload is the first node and the frame's later
    // fields follow as its siblings. The frame's own closer has no opener in this read and ends
    // it, as in "1 ] 2".
    EXPECT_EQ(Dump(Parse::Tree(frame, off)), "{'a':i1},'id':'x'");
    TestSupport::ConsoleRecorder console;
    // An offset past the end and a negative one both give an empty tree and a logged error, not an
    // exception.
    EXPECT_TRUE(Parse::Tree(frame, 1000).empty());
    EXPECT_TRUE(Parse::Tree(frame, -1).empty());
    EXPECT_TRUE(console.ContainsError("outside the text"));
}

TEST(Parse, MalformedStringKeepsWhatWasReadAndLogs)
{
    TestSupport::ConsoleRecorder console;
    EXPECT_EQ(Dump(Parse::Tree(R"({"a":1,"b":"x\qy","c":2})")), "{'a':i1,'b':}");
    // Byte 11 is the opening quote of the bad string, counted from 0, not the place of the wrong
    // escape, which starts at 13. The name read before it stays in the tree without a value, and
    // the fields after it are lost.
    EXPECT_TRUE(console.ContainsError("unreadable string at byte 11"));
}

TEST(Parse, TruncatedReplyClosesOpenLevelsQuietly)
{
    TestSupport::ConsoleRecorder console;
    EXPECT_EQ(Dump(Parse::Tree(R"({"a":[1,{"b":2)")), "{'a':[i1,{'b':i2}]}");
    // Has to come before the next read, which logs into the same recorder. A cut between tokens is
    // quiet; a cut inside a string is an error.
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(Dump(Parse::Tree(R"({"a":"unterminated)")), "{'a':}");
    EXPECT_TRUE(console.ContainsError("unreadable string"));
}

TEST(Parse, DeepNestingIsCutWithAnError)
{
    TestSupport::ConsoleRecorder console;
    const std::string deep = std::string(10000, '[') + "1" + std::string(10000, ']');
    const auto tree = Parse::Tree(deep);
    ASSERT_EQ(tree.size(), 1u);
    std::size_t depth = 0;
    ParseNode::List level = tree;
    // Walks down the first child of each level and counts the lists. 10000 were opened, but the
    // tree must hold exactly kMaxDepth of them.
    while (!level.empty() && level[0].IsList())
    {
        ++depth;
        level = level[0].Children();
    }
    EXPECT_EQ(depth, Parse::kMaxDepth);
    EXPECT_TRUE(console.ContainsError("nesting deeper than 512"));
}

TEST(Parse, TextOverTheLimitReadsAsEmpty)
{
    TestSupport::ConsoleRecorder console;
    // One byte over the limit is enough to refuse the whole text; it is not shortened to fit.
    EXPECT_TRUE(Parse::Tree(std::string(Parse::kMaxTextBytes + 1, '1')).empty());
    EXPECT_TRUE(console.ContainsError("more than the limit"));
}

TEST(Parse, NulByteEndsTheText)
{
    TestSupport::ConsoleRecorder console;
    // The length 7 carries the NUL into the string, since a plain literal would end there. The
    // read stops at byte 3 with the list still open, so the list is closed as for a cut text, with
    // the comma kept.
    EXPECT_EQ(Dump(Parse::Tree(std::string("[1,\0 2]", 7))), "[i1,]");
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "NUL byte at 3"));
}

TEST(Parse, InvalidUtf8InStringsIsReplaced)
{
    // The literal is split because "\xFFb" would be taken as one longer hex escape. The C3 is a
    // bare word and is mended like quoted text, while the bracket behind it still closes the list.
    const auto tree = Parse::Tree(
        "[\"a\xFF"
        "b\", \xC3]");
    EXPECT_EQ(Dump(tree),
              "['a\xEF\xBF\xBD"
              "b',s'\xEF\xBF\xBD']");
}

TEST(Parse, SkipTokenAndSkipToEnd)
{
    Parse::Text(R"({"a":[1,[2,3],{"x":4}],"b":5} tail)",
                [](char* str, ParsePos& end)
                {
                    ParseValue pv;
                    // A failed ASSERT here leaves only the callback; the test then goes on with
                    // the next Parse::Text.
                    ASSERT_EQ(Parse::Token(pv, str, end), T::Brace);
                    ASSERT_EQ(Parse::Token(pv, str, end), T::Let);
                    const ParseToken arr = Parse::Token(pv, str, end);
                    ASSERT_EQ(arr, T::Bracket);
                    // Takes the token just read: for an opener it moves past the matching closer,
                    // nested lists included, so the next token is the comma behind the whole
                    // array.
                    Parse::SkipToken(arr, str, end);
                    ASSERT_EQ(Parse::Token(pv, str, end), T::Comma);
                    const ParseToken b = Parse::Token(pv, str, end);
                    ASSERT_EQ(b, T::Let);
                    EXPECT_TRUE(pv + b == "b");
                    EXPECT_EQ(Parse::SkipToEnd(b, str, end), 1);  // the 5, then the closer
                    // Reading "tail" here proves that SkipToEnd also consumed the closer of the
                    // object.
                    ASSERT_EQ(Parse::Token(pv, str, end), T::Sym);
                    EXPECT_EQ(pv.Text(T::Sym), "tail");
                    EXPECT_EQ(Parse::SkipToEnd(T::Stop, str, end), 0);
                });
    Parse::Text("[1,[2,3],4] x",
                [](char* str, ParsePos& end)
                {
                    ParseValue pv;
                    ASSERT_EQ(Parse::Token(pv, str, end), T::Bracket);
                    const ParseToken first = Parse::Token(pv, str, end);
                    // The first 1 was already read and does not count. The nested list counts
                    // once, whatever it holds, and the closer is consumed but not counted.
                    EXPECT_EQ(Parse::SkipToEnd(first, str, end), 4);  // , [..] , 4
                    Parse::SkipToken(T::Brace, str, end);             // runs out at the end
                    EXPECT_EQ(Parse::Token(pv, str, end), T::Stop);
                });
}

TEST(Parse, TextRethrowsTheCallbacksErrorAfterReleasing)
{
    // An exception thrown in the callback passes through Text and reaches the caller with its type
    // kept.
    EXPECT_THROW(Parse::Text("x", [](char*, ParsePos&) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
}

TEST(Parse, TextReportsAnOverrunReadPosition)
{
    TestSupport::ConsoleRecorder console;
    Parse::Text("abc",
                [](char* str, ParsePos& end)
                {
                    // The position starts at 0, so it ends at 10 in a text of 3 bytes, the two
                    // numbers in the message. The byte before the text is a guard, and the 9
                    // written there is reported as well: one finding does not hide the other.
                    end += 10;
                    str[-1] = 9;
                });
    EXPECT_TRUE(console.ContainsError("Text: read buffer overflowed: 10;3"));
    EXPECT_TRUE(console.ContainsError("Text: head guard overwritten: 9"));
}
