#include "foundation/Parse.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/ParseDecimal.h"
#include "foundation/ParseUtf8.h"

namespace Kv4
{
namespace
{
constexpr char kHeadGuard = 2;
constexpr char kTailGuard = 3;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The bytes that end a run of plain string bytes: the closing quote, an escape, the end.
constexpr std::array<bool, 256> MakeStringStops()
{
    std::array<bool, 256> t{};
    t['"'] = true;
    t['\\'] = true;
    t['\0'] = true;
    return t;
}
constexpr std::array<bool, 256> kStringStops = MakeStringStops();

constexpr std::array<bool, 256> MakeSpaces()
{
    std::array<bool, 256> t{};
    for (const char c : {' ', '\t', '\n', '\r', '\f'})
    {
        t[static_cast<unsigned char>(c)] = true;
    }
    return t;
}
constexpr std::array<bool, 256> kSpaces = MakeSpaces();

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
        while (!kStringStops[static_cast<unsigned char>(*q)])
        {
            *w++ = *q++;
        }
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
    // An exponent ("1e-05", "1E+16") only when digits follow it: "1east" stays a number and
    // a symbol.
    const char* exponent = q;
    if (*q == 'e' || *q == 'E')
    {
        const char* x = q + 1;
        if (*x == '+' || *x == '-')
        {
            ++x;
        }
        if (IsDigit(*x))
        {
            while (IsDigit(*x))
            {
                ++x;
            }
            isFloat = true;
            q = x;
        }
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
    if (exponent != q)
    {
        // The standard conversion rounds correctly; out of range saturates to infinity or 0.
        const std::from_chars_result r = std::from_chars(digits, q, v);
        if (r.ec == std::errc::result_out_of_range)
        {
            v = *(exponent + 1) == '-' ? 0.0 : std::numeric_limits<double>::infinity();
        }
    }
    else if (!ParseDecimal::Exact(digits, last, v))
    {
        std::from_chars(digits, last, v, std::chars_format::fixed);
    }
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
        if (kSpaces[static_cast<unsigned char>(c)])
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

// One token; the tree builder calls it directly so that it is inlined into its loop.
inline ParseToken ReadToken(ParseValue& pv, char* str, ParsePos& end)
{
    const char* p = end;
    while (kSpaces[static_cast<unsigned char>(*p)])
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

bool IsOpener(ParseToken t)
{
    return t == ParseToken::Brace || t == ParseToken::Bracket || t == ParseToken::Paren;
}

// The tree builder keeps the tokens of every open level on one stack of small entries and
// makes a level's child list only when the level closes: then its node count is known, so the
// list gets exactly that room and every node is made once, in place, and never moved. A closed
// level's list waits on a second stack until its own parent closes. Each token's text is
// written into the scratch area at the token's source offset rather than at its start:
// unescaped text is never longer than its source, so the texts of all pending tokens stay
// intact side by side.
struct PendingToken
{
    union
    {
        const char* s;
        std::int64_t i;
        double f;
    };
    std::uint32_t n;  // text length
    ParseToken token;
};
static_assert(sizeof(PendingToken) == 16);

// The longest text a string holds in its own room, without a heap block.
const std::size_t kShortText = std::string().capacity();

class TreeBuilder
{
public:
    explicit TreeBuilder(ParseNode::List& result) : result_(result)
    {
        pending_.clear();
        lists_.clear();
    }
    ~TreeBuilder()
    {
        // Large stacks are released; ordinary ones are kept for the next tree.
        pending_.clear();
        lists_.clear();
        if (pending_.capacity() > kKeepPending)
        {
            std::vector<PendingToken>().swap(pending_);
        }
        if (lists_.capacity() > kKeepLists)
        {
            std::vector<ParseNode::List>().swap(lists_);
        }
    }
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    // Reads tokens from `end` up to the end of the text, a stray top-level closer, an
    // unreadable string or the nesting limit, then closes every open level.
    void Read(char* str, const char* base, ParsePos& end)
    {
        ParseValue pv;
        for (;;)
        {
            const ParseToken t = ReadToken(pv, str + (end - base), end);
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
                if (depth_ == 0)
                {
                    break;  // a closer at the top level ends the text read
                }
                Close();
                continue;
            }
            if (IsOpener(t))
            {
                if (depth_ >= Parse::kMaxDepth)
                {
                    Debug::LogErrorf(
                        "Tree: nesting deeper than {0} levels at byte {1}; the rest of the text "
                        "is dropped",
                        Parse::kMaxDepth, end - base);
                    break;
                }
                levels_[depth_++] = Level{t, pending_.size(), lists_.size()};
                continue;
            }
            PendingToken p;
            p.i = pv.i;
            p.n = IsTextToken(t) ? static_cast<std::uint32_t>(pv.n) : 0;
            p.token = t;
            pending_.push_back(p);
        }
        // The end of the text closes every open level.
        while (depth_ > 0)
        {
            Close();
        }
        Fill(result_, 0, 0);
    }

private:
    struct Level
    {
        ParseToken kind;
        std::size_t start;      // its first token on the pending stack
        std::size_t listStart;  // its first closed child list on the list stack
    };

    static constexpr std::size_t kKeepPending = std::size_t{1} << 18;
    static constexpr std::size_t kKeepLists = std::size_t{1} << 14;

    void Close()
    {
        const Level level = levels_[--depth_];
        ParseNode::List children;
        Fill(children, level.start, level.listStart);
        pending_.resize(level.start);
        lists_.erase(lists_.begin() + static_cast<std::ptrdiff_t>(level.listStart), lists_.end());
        lists_.push_back(std::move(children));
        PendingToken p;
        p.i = 0;
        p.n = 0;
        p.token = level.kind;
        pending_.push_back(p);
    }

    // Makes the nodes of the pending tokens from `start` on into `list`.
    void Fill(ParseNode::List& list, std::size_t start, std::size_t listStart)
    {
        list.reserve(pending_.size() - start);
        std::size_t nextList = listStart;
        for (std::size_t k = start; k < pending_.size(); ++k)
        {
            const PendingToken& p = pending_[k];
            switch (p.token)
            {
                case ParseToken::Brace:
                case ParseToken::Bracket:
                case ParseToken::Paren:
                    list.emplace_back(p.token).value.emplace<ParseNode::List>(
                        std::move(lists_[nextList++]));
                    break;
                case ParseToken::Comma:
                    list.emplace_back(p.token);
                    break;
                case ParseToken::Int:
                    list.emplace_back(p.token, p.i);
                    break;
                case ParseToken::Float:
                    list.emplace_back(p.token, p.f);
                    break;
                default:
                    SetText(list.emplace_back(p.token), std::string_view(p.s, p.n));
                    break;
            }
        }
    }

    static void SetText(ParseNode& node, std::string_view text)
    {
        if (!Utf8::IsAscii(text))
        {
            node.value = ParseValue::CreateString(text);
        }
        else if (text.size() <= kShortText)
        {
            // Copied once into the string's own room; a string made first and moved in would
            // copy it twice.
            node.value.emplace<std::string>().append(text);
        }
        else
        {
            node.value.emplace<std::string>(std::string(text));
        }
    }

    static inline thread_local std::vector<PendingToken> pending_;
    static inline thread_local std::vector<ParseNode::List> lists_;
    ParseNode::List& result_;
    Level levels_[Parse::kMaxDepth];
    std::size_t depth_ = 0;
};
}  // namespace

ParseToken Parse::Token(ParseValue& pv, char* str, ParsePos& end)
{
    return ReadToken(pv, str, end);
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
             TreeBuilder(result).Read(str, base, end);
         });
    return result;
}

}  // namespace Kv4
