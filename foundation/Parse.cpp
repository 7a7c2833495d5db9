#include "foundation/Parse.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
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

// The escape at q (a backslash): writes its bytes at w and answers the position after it, or
// nullptr for an escape that cannot be read. Never writes more bytes than it reads.
const char* ReadEscape(const char* q, char*& w)
{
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
                return nullptr;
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
            return q + 6;
        }
        default:
            return nullptr;
    }
    return q + 2;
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
        q = ReadEscape(q, w);
        if (q == nullptr)
        {
            end = p;
            return ParseToken::Stop;
        }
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
    // Eighteen digits cannot overflow; only longer runs are checked digit by digit.
    for (int k = 0; k < 18 && IsDigit(*q); ++k, ++q)
    {
        acc = acc * 10 + static_cast<std::uint64_t>(*q - '0');
    }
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

// The part of `s` the readers read: up to its first NUL byte, and nothing when it is longer
// than the limit. Either case is logged.
std::string_view ReadableText(const std::string& s)
{
    std::size_t len = s.size();
    if (const void* nul = std::memchr(s.data(), 0, s.size()))
    {
        len = static_cast<std::size_t>(static_cast<const char*>(nul) - s.data());
        Debug::LogWarningf("Text: NUL byte at {0} of {1} ends the text there", len, s.size());
    }
    if (len > Parse::kMaxTextBytes)
    {
        Debug::LogErrorf("Text: {0} bytes is more than the limit of {1}; read as empty", len,
                         Parse::kMaxTextBytes);
        return {};
    }
    return std::string_view(s.data(), len);
}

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
    return ParseNode::IsListToken(t);
}

// The bytes that end a bare symbol where the symbol itself ends (spaces and ':' are consumed
// with it).
constexpr std::array<bool, 256> MakeSymbolStops()
{
    std::array<bool, 256> t = MakeSpaces();
    for (const char c : {'\0', ')', ',', ']', '}', ':'})
    {
        t[static_cast<unsigned char>(c)] = true;
    }
    return t;
}
constexpr std::array<bool, 256> kSymbolStops = MakeSymbolStops();

// The text a tree is read from, copied once into the tree's own storage and followed by this
// many NUL bytes, so that strings are scanned a block at a time and unescaped in place.
constexpr std::size_t kTextPadding = 32;

// The first byte at or after q that is a quote, a backslash or the end, and whether a byte
// before it has its high bit set.
inline char* StringRunEnd(char* q, bool& high)
{
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i escape = _mm_set1_epi8('\\');
    const __m128i zero = _mm_setzero_si128();
    unsigned highBits = 0;
    for (;;)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, escape)),
                         _mm_cmpeq_epi8(v, zero));
        const auto stopMask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        const auto bytes = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (stopMask != 0)
        {
            const int k = __builtin_ctz(stopMask);
            highBits |= bytes & ((1u << k) - 1);
            high = highBits != 0;
            return q + k;
        }
        highBits |= bytes;
        q += 16;
    }
}

// What a byte starts, looked up once per token: one table load and one jump.
enum class ByteKind : std::uint8_t
{
    Other,  // a bare symbol
    End,
    Space,
    OpenBrace,
    OpenBracket,
    OpenParen,
    Close,
    Comma,
    Quote,
    Sign,
    Digit,
};
constexpr std::array<ByteKind, 256> MakeByteKinds()
{
    std::array<ByteKind, 256> t{};
    t['\0'] = ByteKind::End;
    for (const char c : {' ', '\t', '\n', '\r', '\f'})
    {
        t[static_cast<unsigned char>(c)] = ByteKind::Space;
    }
    t['{'] = ByteKind::OpenBrace;
    t['['] = ByteKind::OpenBracket;
    t['('] = ByteKind::OpenParen;
    t['}'] = t[']'] = t[')'] = ByteKind::Close;
    t[','] = ByteKind::Comma;
    t['"'] = ByteKind::Quote;
    t['+'] = t['-'] = ByteKind::Sign;
    for (char c = '0'; c <= '9'; ++c)
    {
        t[static_cast<unsigned char>(c)] = ByteKind::Digit;
    }
    return t;
}
constexpr std::array<ByteKind, 256> kByteKinds = MakeByteKinds();

}  // namespace

// Builds a tree straight into its storage. Tokens of every open level wait on one stack of
// nodes; when a level closes, its nodes are moved side by side to the end of the storage's node
// array and the level becomes one list node on the stack. List nodes hold the offset of their
// children until the end, when the node array no longer moves and offsets become addresses.
// Texts stay where they are in the storage's copy of the text (unescaped in place: unescaped
// text is never longer than its source).
class ParseTreeBuilder
{
public:
    // `capacity` is the first guess at the node count; the block grows when it is short.
    ParseTreeBuilder(ParseStorage& storage, std::size_t capacity)
        : pending_(Pending()), storage_(storage), capacity_(capacity)
    {
        if (pending_.size() < kFirstPending)
        {
            pending_.resize(kFirstPending);
        }
        top_ = pending_.data();
        limit_ = top_ + pending_.size();
        storage_.nodes.reset(Allocate(nullptr, capacity_));
    }
    ~ParseTreeBuilder()
    {
        if (pending_.size() > kKeepPending)
        {
            std::vector<ParseNode>().swap(pending_);
        }
    }
    ParseTreeBuilder(const ParseTreeBuilder&) = delete;
    ParseTreeBuilder& operator=(const ParseTreeBuilder&) = delete;

    static ParseTree Build(std::string_view text, std::int64_t off);

    // Reads tokens from `p` up to the end of the text, a stray top-level closer, an unreadable
    // string or the nesting limit, then closes every open level; answers the top-level list.
    ParseList Read(char* base, char* p)
    {
        for (;;)
        {
            switch (kByteKinds[static_cast<unsigned char>(*p)])
            {
                case ByteKind::Space:
                    do
                    {
                        ++p;
                    } while (kByteKinds[static_cast<unsigned char>(*p)] == ByteKind::Space);
                    break;
                case ByteKind::End:
                    return Finish();
                case ByteKind::OpenBrace:
                    if (!Open(ParseToken::Brace, base, p))
                    {
                        return Finish();
                    }
                    ++p;
                    break;
                case ByteKind::OpenBracket:
                    if (!Open(ParseToken::Bracket, base, p))
                    {
                        return Finish();
                    }
                    ++p;
                    break;
                case ByteKind::OpenParen:
                    if (!Open(ParseToken::Paren, base, p))
                    {
                        return Finish();
                    }
                    ++p;
                    break;
                case ByteKind::Close:
                    if (depth_ == 0)
                    {
                        return Finish();  // a closer at the top level ends the text read
                    }
                    Close();
                    ++p;
                    break;
                case ByteKind::Comma:
                    Push(ParseToken::Comma);
                    ++p;
                    break;
                case ByteKind::Quote:
                    p = ReadString(p);
                    if (p == nullptr)
                    {
                        return Finish();
                    }
                    break;
                case ByteKind::Sign:
                    p = IsDigit(p[1]) ? ReadNumber(p) : ReadSymbol(p);
                    break;
                case ByteKind::Digit:
                    p = ReadNumber(p);
                    break;
                default:
                    p = ReadSymbol(p);
                    break;
            }
        }
    }

private:
    struct Level
    {
        ParseToken kind;
        std::size_t start;  // its first node on the pending stack
    };

    // Opens a level at `p`; false, logged, past the nesting limit.
    bool Open(ParseToken kind, const char* base, const char* p)
    {
        if (depth_ >= Parse::kMaxDepth) [[unlikely]]
        {
            Debug::LogErrorf(
                "Tree: nesting deeper than {0} levels at byte {1}; the rest of the text is "
                "dropped",
                Parse::kMaxDepth, p + 1 - base);
            return false;
        }
        levels_[depth_++] = Level{kind, PendingCount()};
        return true;
    }

    static constexpr std::size_t kKeepPending = std::size_t{1} << 16;
    static constexpr std::size_t kFirstPending = 256;

    std::size_t PendingCount() const { return static_cast<std::size_t>(top_ - pending_.data()); }

    ParseNode& Push(ParseToken t)
    {
        if (top_ == limit_) [[unlikely]]
        {
            Grow();
        }
        ParseNode& node = *top_++;
        node.token = t;
        node.n_ = 0;
        node.i_ = 0;
        return node;
    }

    [[gnu::noinline]] void Grow()
    {
        const std::size_t count = PendingCount();
        pending_.resize(count * 2);
        top_ = pending_.data() + count;
        limit_ = pending_.data() + pending_.size();
    }

    // Strings without escapes, nearly all of a reply's, take the short path; the rest is
    // kept out of line so that the token loop stays small.
    char* ReadString(char* p)
    {
        char* const start = p + 1;
        bool high = false;
        char* const q = StringRunEnd(start, high);
        if (*q != '"') [[unlikely]]
        {
            return ReadEscapedString(p, q);
        }
        return EndString(start, q, q, high);
    }

    // Pushes the string at `start`, whose text ends at `w` and whose closing quote is at `q`.
    char* EndString(char* start, char* q, char* w, bool check)
    {
        const ParseToken t = q[1] == ':' ? ParseToken::Let : ParseToken::Str;
        PushText(t, start, static_cast<std::size_t>(w - start), check);
        return q + (t == ParseToken::Let ? 2 : 1);
    }

    // The rest of the string at `p` from `q`, its first escape or its end, unescaped in place.
    [[gnu::noinline]] char* ReadEscapedString(char* p, char* q)
    {
        char* w = q;
        while (*q != '"')
        {
            if (*q != '\\' && *q != '\0')
            {
                *w++ = *q++;
                continue;
            }
            q = *q == '\\' ? const_cast<char*>(ReadEscape(q, w)) : nullptr;
            if (q == nullptr)
            {
                Debug::LogErrorf(
                    "Tree: unreadable string at byte {0}; the rest of the text is dropped",
                    p - storage_.text.get());
                return nullptr;
            }
        }
        return EndString(p + 1, q, w, true);
    }

    char* ReadSymbol(char* p)
    {
        char* q = p;
        unsigned high = 0;
        while (!kSymbolStops[static_cast<unsigned char>(*q)])
        {
            high |= static_cast<unsigned char>(*q) & 0x80u;
            ++q;
        }
        const char c = *q;
        const ParseToken t = c == ':' ? ParseToken::Let : ParseToken::Sym;
        PushText(t, p, static_cast<std::size_t>(q - p), high != 0);
        return c == ':' || kSpaces[static_cast<unsigned char>(c)] ? q + 1 : q;
    }

    [[gnu::always_inline]] char* ReadNumber(char* p)
    {
        // The common cases, a short plain integer or decimal, are read here; anything else by
        // the full reader.
        char* q = p + (*p == '-' || *p == '+' ? 1 : 0);
        const char* const digits = q;
        std::uint64_t acc = 0;
        while (IsDigit(*q))
        {
            acc = acc * 10 + static_cast<std::uint64_t>(*q - '0');
            ++q;
        }
        const auto count = q - digits;
        if (count <= 18 && *q != '.' && *q != 'e' && *q != 'E')
        {
            Push(ParseToken::Int).i_ =
                *p == '-' ? -static_cast<std::int64_t>(acc) : static_cast<std::int64_t>(acc);
            return q;
        }
        if (*q == '.' && IsDigit(q[1]))
        {
            char* f = q + 1;
            while (IsDigit(*f))
            {
                acc = acc * 10 + static_cast<std::uint64_t>(*f - '0');  // checked below
                ++f;
            }
            const auto scale = f - q - 1;
            // Both parts exact doubles, so the one division rounds correctly, as the full
            // reader's conversion does.
            if (count + scale <= 18 && acc <= (std::uint64_t{1} << 53) &&
                scale < static_cast<std::ptrdiff_t>(std::size(ParseDecimal::kExactPowers)) &&
                *f != 'e' && *f != 'E')
            {
                const double v = static_cast<double>(acc) / ParseDecimal::kExactPowers[scale];
                Push(ParseToken::Float).f_ = *p == '-' ? -v : v;
                return f;
            }
        }
        return ReadOtherNumber(p);
    }

    [[gnu::noinline]] char* ReadOtherNumber(char* p)
    {
        ParseValue pv;
        ParsePos end = p;
        const ParseToken t = Kv4::ReadNumber(pv, p, end);
        if (t == ParseToken::Int)
        {
            Push(t).i_ = pv.i;
        }
        else
        {
            Push(t).f_ = pv.f;
        }
        return p + (end - p);
    }

    // A text node; text that may not be clean UTF-8 is checked and, when it must be mended,
    // replaced by a mended copy.
    void PushText(ParseToken t, const char* s, std::size_t n, bool check)
    {
        ParseNode& node = Push(t);
        node.s_ = s;
        node.n_ = static_cast<std::uint32_t>(n);
        if (check)
        {
            Check(node);
        }
    }

    // Kept out of the token loop: most texts are plain ASCII and never come here.
    [[gnu::noinline]] void Check(ParseNode& node)
    {
        const char* const s = node.s_;
        const std::size_t n = node.n_;
        if (!Utf8::IsClean(std::string_view(s, n)))
        {
            const std::string mended = ParseValue::CreateString(std::string_view(s, n));
            auto copy = std::make_unique<char[]>(mended.size() + 1);
            std::memcpy(copy.get(), mended.data(), mended.size());
            node.s_ = copy.get();
            node.n_ = static_cast<std::uint32_t>(mended.size());
            storage_.mended.push_back(std::move(copy));
        }
    }

    static ParseNode* Allocate(ParseNode* old, std::size_t count)
    {
        void* p = std::realloc(old, std::max<std::size_t>(count, 1) * sizeof(ParseNode));
        if (p == nullptr)
        {
            throw std::bad_alloc();
        }
        return static_cast<ParseNode*>(p);
    }

    // Gives the node block `count` slots; when it moves, the child lists move with it.
    void Resize(std::size_t count)
    {
        ParseNode* const old = storage_.nodes.release();
        const auto oldAddress = reinterpret_cast<std::uintptr_t>(old);
        ParseNode* const moved = Allocate(old, count);
        storage_.nodes.reset(moved);
        capacity_ = count;
        if (reinterpret_cast<std::uintptr_t>(moved) == oldAddress)
        {
            return;
        }
        const auto rebase = [&](ParseNode& node)
        {
            if (node.IsList())
            {
                const std::uintptr_t offset =
                    reinterpret_cast<std::uintptr_t>(node.kids_) - oldAddress;
                node.kids_ = moved + offset / sizeof(ParseNode);
            }
        };
        std::for_each(moved, moved + used_, rebase);
        std::for_each(pending_.data(), top_, rebase);
    }

    // Moves the pending nodes from `start` on to the end of the node block; answers where
    // they went.
    ParseNode* Emit(std::size_t start)
    {
        const std::size_t count = PendingCount() - start;
        if (used_ + count > capacity_)
        {
            Resize(std::max(used_ + count, capacity_ * 2));
        }
        ParseNode* const at = storage_.nodes.get() + used_;
        if (count > 0)
        {
            std::memcpy(static_cast<void*>(at), pending_.data() + start, count * sizeof(ParseNode));
        }
        used_ += count;
        top_ = pending_.data() + start;
        return at;
    }

    void Close()
    {
        const Level level = levels_[--depth_];
        const auto count = static_cast<std::uint32_t>(PendingCount() - level.start);
        ParseNode* const at = Emit(level.start);
        ParseNode& node = Push(level.kind);
        node.kids_ = at;
        node.n_ = count;
    }

    ParseList Finish()
    {
        // The end of the text closes every open level.
        while (depth_ > 0)
        {
            Close();
        }
        const std::size_t count = PendingCount();
        const std::size_t at = used_;  // a move of the block keeps every node's index
        Emit(0);
        if (used_ < capacity_ / 2)
        {
            Resize(used_);  // in place, as a rule
        }
        return ParseList(storage_.nodes.get() + at, count);
    }

    // Kept per thread, so a tree allocates nothing for it once it has grown.
    static std::vector<ParseNode>& Pending()
    {
        thread_local std::vector<ParseNode> pending;
        return pending;
    }

    std::vector<ParseNode>& pending_;  // its size is its room; [data, top_) is in use
    ParseNode* top_ = nullptr;
    ParseNode* limit_ = nullptr;
    ParseStorage& storage_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    Level levels_[Parse::kMaxDepth];
    std::size_t depth_ = 0;
};

namespace
{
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
    const std::string_view text = ReadableText(s);
    const char* base = text.empty() ? "" : text.data();
    const std::size_t len = text.size();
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

ParseTree ParseTreeBuilder::Build(std::string_view text, std::int64_t off)
{
    const auto len = static_cast<std::int64_t>(text.size());
    if (off < 0 || off > len)
    {
        Debug::LogErrorf("Tree: offset {0} is outside the text of {1} bytes", off, len);
        return {};
    }
    auto storage = std::make_shared<ParseStorage>();
    storage->text.reset(new char[text.size() + kTextPadding]);
    char* const base = storage->text.get();
    if (!text.empty())
    {
        std::memcpy(base, text.data(), text.size());
    }
    std::memset(base + text.size(), 0, kTextPadding);
    ParseList root;
    {
        // A node takes at least one byte of text, in a reply about three and a half.
        ParseTreeBuilder builder(*storage, static_cast<std::size_t>(len - off) / 3 + 8);
        root = builder.Read(base, base + off);
    }
    return ParseTree(std::move(storage), root);
}

ParseTree Parse::Tree(const std::string& s, std::int64_t off)
{
    return ParseTreeBuilder::Build(ReadableText(s), off);
}

}  // namespace Kv4
