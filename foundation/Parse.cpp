#include "foundation/Parse.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/ParseUtf8.h"

namespace Kv4
{
namespace
{
constexpr char kHeadGuard = 2;
constexpr char kTailGuard = 3;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// Four hexadecimal digits at p, or -1.
int ReadHex4(const char* p)
{
    int v = 0;
    for (int k = 0; k < 4; ++k)
    {
        const int h = HexValue(p[k]);  // stops at the NUL: it is not a digit
        if (h < 0)
        {
            return -1;
        }
        v = (v << 4) | h;
    }
    return v;
}

// A quoted string at p (the opening quote). On failure `end` stays at the quote, so the caller
// can tell a fault from the end of the text.
ParseToken ReadString(ParseValue& pv, char* str, const char* p, ParsePos& end)
{
    const char* q = p + 1;
    char* w = str;
    for (;;)
    {
        const char c = *q;
        if (c == '"')
        {
            break;
        }
        if (c == '\0')
        {
            end = p;
            return ParseToken::Stop;
        }
        if (c != '\\')
        {
            *w++ = c;
            ++q;
            continue;
        }
        const char e = q[1];
        switch (e)
        {
            case '"':
                *w++ = '"';
                break;
            case '\\':
                *w++ = '\\';
                break;
            case '/':
                *w++ = '/';
                break;
            case 'b':
                *w++ = 8;
                break;
            case 'f':
                *w++ = 12;
                break;
            case 'n':
                *w++ = 10;
                break;
            case 'r':
                *w++ = 13;
                break;
            case 't':
                *w++ = 9;
                break;
            case 'u':
            {
                const int unit = ReadHex4(q + 2);
                if (unit < 0)
                {
                    end = p;
                    return ParseToken::Stop;
                }
                char32_t cp = static_cast<char32_t>(unit);
                if (unit >= 0xD800 && unit <= 0xDBFF && q[6] == '\\' && q[7] == 'u')
                {
                    const int low = ReadHex4(q + 8);
                    if (low >= 0xDC00 && low <= 0xDFFF)
                    {
                        cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                             (static_cast<char32_t>(low) - 0xDC00);
                        q += 6;
                    }
                }
                if (cp >= 0xD800 && cp <= 0xDFFF)
                {
                    cp = Utf8::kReplacement;  // a lone half names no character
                }
                w = Utf8::Encode(cp, w);
                q += 6;
                continue;
            }
            default:
                end = p;
                return ParseToken::Stop;
        }
        q += 2;
    }
    *w = '\0';
    pv.s = str;
    pv.n = static_cast<std::size_t>(w - str);
    if (q[1] == ':')
    {
        end = q + 2;
        return ParseToken::Let;
    }
    end = q + 1;
    return ParseToken::Str;
}

ParseToken ReadNumber(ParseValue& pv, const char* p, ParsePos& end)
{
    const char* q = p;
    bool neg = false;
    if (*q == '-' || *q == '+')
    {
        neg = *q == '-';
        ++q;
    }
    const char* digits = q;
    std::uint64_t acc = 0;
    bool overflow = false;
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
    for (; IsDigit(*q); ++q)
    {
        const auto d = static_cast<std::uint64_t>(*q - '0');
        if (acc > (kMaxMagnitude - d) / 10)
        {
            overflow = true;
        }
        else
        {
            acc = acc * 10 + d;
        }
    }
    bool isFloat = false;
    const char* last = q;
    if (*q == '.')
    {
        isFloat = true;
        ++q;
        while (IsDigit(*q))
        {
            ++q;
        }
        last = q[-1] == '.' ? q - 1 : q;
    }
    end = q;
    if (!isFloat && !overflow && (neg || acc < kMaxMagnitude))
    {
        pv.i = neg ? static_cast<std::int64_t>(0 - acc) : static_cast<std::int64_t>(acc);
        return ParseToken::Int;
    }
    // Decimal text is converted correctly rounded, and an integer too large for 64 bits keeps
    // its magnitude as a double rather than wrapping.
    double v = 0;
    std::from_chars(digits, last, v, std::chars_format::fixed);
    pv.f = neg ? -v : v;
    return ParseToken::Float;
}

ParseToken ReadSymbol(ParseValue& pv, char* str, const char* p, ParsePos& end)
{
    char* w = str;
    const char* q = p;
    ParseToken t = ParseToken::Sym;
    for (;; ++q)
    {
        const char c = *q;
        if (c == '\0' || c == ')' || c == ',' || c == ']' || c == '}')
        {
            end = q;
            break;
        }
        if (IsSpace(c))
        {
            end = q + 1;
            break;
        }
        if (c == ':')
        {
            end = q + 1;
            t = ParseToken::Let;
            break;
        }
        *w++ = c;
    }
    *w = '\0';
    pv.s = str;
    pv.n = static_cast<std::size_t>(w - str);
    return t;
}

// Scratch areas are kept per thread and per nesting level of Text (a CSV row method may open
// a second read), so a parse allocates nothing once the buffers have grown; large ones are
// released after use.
class ScratchLease
{
public:
    static constexpr std::size_t kKeepBytes = 4u << 20;

    explicit ScratchLease(std::size_t bytes)
    {
        auto& pool = Pool();
        if (pool.size() <= depth_)
        {
            pool.resize(depth_ + 1);
        }
        index_ = depth_++;
        auto& buf = pool[index_];
        if (buf.size() < bytes)
        {
            buf.resize(bytes);
        }
        data = buf.data();
    }
    ~ScratchLease()
    {
        --depth_;
        auto& buf = Pool()[index_];
        if (buf.size() > kKeepBytes)
        {
            std::vector<char>().swap(buf);
        }
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    char* data = nullptr;

private:
    static std::vector<std::vector<char>>& Pool()
    {
        thread_local std::vector<std::vector<char>> pool;
        return pool;
    }
    static thread_local std::size_t depth_;
    std::size_t index_ = 0;
};
thread_local std::size_t ScratchLease::depth_ = 0;

bool IsOpener(ParseToken t)
{
    return t == ParseToken::Brace || t == ParseToken::Bracket || t == ParseToken::Paren;
}

// The tree is built in two passes. The first reads every token into a flat tape, with each
// opener's child count and a closing mark (a Pop entry) where its level ends; the second builds
// each child list in place with exactly that room, so no node is ever moved or copied. Each
// token's text is written into the scratch area at its own source offset rather than at its
// start: unescaped text is never longer than its source, so the texts of all tokens stay intact
// side by side until the tree is built.
struct TapeEntry
{
    union
    {
        const char* s;
        std::int64_t i;
        double f;
    };
    std::uint32_t n;  // text length, or an opener's child count
    ParseToken token;
};
static_assert(sizeof(TapeEntry) == 16);

// A tape of this many entries (about a 2 MiB reply) is kept for the next tree.
constexpr std::size_t kKeepTapeEntries = std::size_t{1} << 19;

std::vector<TapeEntry>& TreeTape()
{
    thread_local std::vector<TapeEntry> tape;
    return tape;
}

// Fills `tape` from `end` up to the end of the text, a stray top-level closer, an unreadable
// string or the nesting limit; `topCount` is the number of top-level nodes.
void ReadTape(char* str, const char* base, ParsePos& end, std::vector<TapeEntry>& tape,
              std::uint32_t& topCount)
{
    std::size_t open[Parse::kMaxDepth];  // the tape index of each open level's opener
    std::size_t depth = 0;
    // The level's count lives in its opener's entry; the top level's in `topCount`.
    const auto added = [&]
    {
        if (depth == 0)
        {
            ++topCount;
        }
        else
        {
            ++tape[open[depth - 1]].n;
        }
    };
    const auto close = [&]
    {
        --depth;
        TapeEntry mark;
        mark.i = 0;
        mark.n = 0;
        mark.token = ParseToken::Pop;
        tape.push_back(mark);
    };
    ParseValue pv;
    for (;;)
    {
        char* const at = str + (end - base);
        const ParseToken t = Parse::Token(pv, at, end);
        if (t == ParseToken::Stop)
        {
            if (*end != '\0')
            {
                Debug::LogErrorf(
                    "Tree: unreadable string at byte {0}; the rest of the text is dropped",
                    end - base);
            }
            break;
        }
        if (t == ParseToken::Pop)
        {
            if (depth == 0)
            {
                break;  // a closer at the top level ends the text read
            }
            close();
            continue;
        }
        if (IsOpener(t) && depth >= Parse::kMaxDepth)
        {
            Debug::LogErrorf(
                "Tree: nesting deeper than {0} levels at byte {1}; the rest of the text is "
                "dropped",
                Parse::kMaxDepth, end - base);
            break;
        }
        added();
        TapeEntry e;
        e.i = pv.i;
        e.n = IsTextToken(t) ? static_cast<std::uint32_t>(pv.n) : 0;
        e.token = t;
        tape.push_back(e);
        if (IsOpener(t))
        {
            open[depth++] = tape.size() - 1;
        }
    }
    // The end of the text closes every open level.
    while (depth > 0)
    {
        close();
    }
}

void BuildTree(const std::vector<TapeEntry>& tape, std::uint32_t topCount,
               ParseNode::List& result)
{
    ParseNode::List* parents[Parse::kMaxDepth];
    std::size_t depth = 0;
    ParseNode::List* list = &result;
    list->reserve(topCount);
    for (const TapeEntry& e : tape)
    {
        switch (e.token)
        {
            case ParseToken::Pop:
                list = parents[--depth];
                break;
            case ParseToken::Brace:
            case ParseToken::Bracket:
            case ParseToken::Paren:
            {
                auto& children = list->emplace_back(e.token).value.emplace<ParseNode::List>();
                children.reserve(e.n);
                parents[depth++] = list;
                list = &children;
                break;
            }
            case ParseToken::Comma:
                list->emplace_back(e.token);
                break;
            case ParseToken::Int:
                list->emplace_back(e.token, e.i);
                break;
            case ParseToken::Float:
                list->emplace_back(e.token, e.f);
                break;
            default:
            {
                const std::string_view text(e.s, e.n);
                auto& value = list->emplace_back(e.token).value;
                if (Utf8::IsAscii(text))
                {
                    value.emplace<std::string>(text);
                }
                else
                {
                    value = ParseValue::CreateString(text);
                }
                break;
            }
        }
    }
}

}  // namespace

ParseToken Parse::Token(ParseValue& pv, char* str, ParsePos& end)
{
    const char* p = end;
    while (IsSpace(*p))
    {
        ++p;
    }
    pv = ParseValue{};
    const char c = *p;
    switch (c)
    {
        case '\0':
            end = p;
            return ParseToken::Stop;
        case '[':
            end = p + 1;
            return ParseToken::Bracket;
        case '{':
            end = p + 1;
            return ParseToken::Brace;
        case '(':
            end = p + 1;
            return ParseToken::Paren;
        case ']':
        case '}':
        case ')':
            end = p + 1;
            return ParseToken::Pop;
        case ',':
            end = p + 1;
            return ParseToken::Comma;
        case '"':
            return ReadString(pv, str, p, end);
        case '+':
        case '-':
            if (IsDigit(p[1]))
            {
                return ReadNumber(pv, p, end);
            }
            return ReadSymbol(pv, str, p, end);
        default:
            if (IsDigit(c))
            {
                return ReadNumber(pv, p, end);
            }
            return ReadSymbol(pv, str, p, end);
    }
}

void Parse::SkipToken(ParseToken pt, char* str, ParsePos& end)
{
    if (!IsOpener(pt))
    {
        return;
    }
    std::size_t depth = 1;
    ParseValue pv;
    while (depth > 0)
    {
        const ParseToken t = Token(pv, str, end);
        if (t == ParseToken::Stop)
        {
            return;
        }
        if (t == ParseToken::Pop)
        {
            --depth;
        }
        else if (IsOpener(t))
        {
            ++depth;
        }
    }
}

int Parse::SkipToEnd(ParseToken pt, char* str, ParsePos& end)
{
    if (pt == ParseToken::Stop || pt == ParseToken::Pop)
    {
        return 0;
    }
    SkipToken(pt, str, end);
    int count = 0;
    ParseValue pv;
    for (;;)
    {
        const ParseToken t = Token(pv, str, end);
        if (t == ParseToken::Stop || t == ParseToken::Pop)
        {
            return count;
        }
        ++count;
        SkipToken(t, str, end);
    }
}

void Parse::Text(const std::string& s, const ParseMethod& m)
{
    std::size_t len = s.size();
    if (const void* nul = std::memchr(s.data(), 0, s.size()))
    {
        len = static_cast<std::size_t>(static_cast<const char*>(nul) - s.data());
        Debug::LogWarningf("Text: NUL byte at {0} of {1} ends the text there", len, s.size());
    }
    const char* base = s.c_str();
    if (len > kMaxTextBytes)
    {
        Debug::LogErrorf("Text: {0} bytes is more than the limit of {1}; read as empty", len,
                         kMaxTextBytes);
        base = "";
        len = 0;
    }
    ScratchLease lease(len + 3);
    char* const scratch = lease.data;
    scratch[0] = kHeadGuard;
    scratch[len + 2] = kTailGuard;
    ParsePos pos = base;
    const auto check = [&]
    {
        if (scratch[0] != kHeadGuard)
        {
            Debug::LogErrorf("Text: head guard overwritten: {0:X}",
                             static_cast<unsigned char>(scratch[0]));
        }
        if (scratch[len + 2] != kTailGuard)
        {
            Debug::LogErrorf("Text: tail guard overwritten: {0:X}",
                             static_cast<unsigned char>(scratch[len + 2]));
        }
        if (pos < base || pos > base + len)
        {
            Debug::LogErrorf("Text: read buffer overflowed: {0};{1}", pos - base, len);
        }
    };
    try
    {
        m(scratch + 1, pos);
    }
    catch (...)
    {
        check();
        throw;
    }
    check();
}

ParseNode::List Parse::Tree(const std::string& s, std::int64_t off)
{
    ParseNode::List result;
    Text(s,
         [&](char* str, ParsePos& end)
         {
             const char* base = end;
             const auto len = static_cast<std::int64_t>(std::strlen(base));
             if (off < 0 || off > len)
             {
                 Debug::LogErrorf("Tree: offset {0} is outside the text of {1} bytes", off, len);
                 return;
             }
             end += off;
             auto& tape = TreeTape();
             tape.clear();
             std::uint32_t topCount = 0;
             ReadTape(str, base, end, tape, topCount);
             BuildTree(tape, topCount, result);
             tape.clear();
             if (tape.capacity() > kKeepTapeEntries)
             {
                 std::vector<TapeEntry>().swap(tape);
             }
         });
    return result;
}

}  // namespace Kv4
