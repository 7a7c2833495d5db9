/*
 * Holds the JSON value type's accessors and turns text into a tree of values and back. Parse first
 * tries a small recursive reader for plain text; if that gives up, the nlohmann parser starts over
 * and sends events to a builder that fills the same kind of tree. Both build through Set and
 * Append, so a repeated key is treated alike on either path. Serialize walks the tree and appends
 * compact text to one string, handing rare cases to nlohmann. Getters never throw on a wrong type:
 * they return nothing, null or an empty list.
 */
#include "platform/json/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace Json
{
namespace
{
// Returned by items() and members() for values of another type, so callers can loop over a
// reference without checking the type first.
const Array kNoItems;
const Object kNoMembers;

// Room for the few members of the typical object, so filling it moves nothing.
Object ObjectWithRoom()
{
    Object members;
    members.reserve(4);
    return members;
}

// The texts the game and the server exchange are mostly plain: ASCII strings without escapes,
// integers, literals. This reads exactly those, far faster than the general parser; at the
// first thing outside them it gives up, and the general parser reads the text from the start,
// so what is accepted, refused and reported stays the general parser's.
class PlainReader
{
public:
    // Keeps pointers into text, which must outlive the reader. The smaller limit wins: if the
    // caller allows 500 levels, a text 200 deep is still left to the general parser.
    PlainReader(std::string_view text, std::size_t maxDepth)
        : p_(text.data()), end_(text.data() + text.size()), maxDepth_(std::min(maxDepth, kMaxDepth))
    {
    }

    bool Read(Value& out)
    {
        // On false, out may hold a half-built tree, so the caller has to discard it.
        if (!ReadValue(out, 0))
        {
            return false;
        }
        SkipSpace();
        // Anything but blanks after the value makes the read fail, so "1 2" goes on to the general
        // parser for its error.
        return p_ == end_;
    }

private:
    // Deeper texts are left to the general parser, which does not recurse.
    static constexpr std::size_t kMaxDepth = 128;

    void SkipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
        {
            ++p_;
        }
    }
    bool Take(char c)
    {
        // The blanks stay consumed even when c does not follow, which does no harm as they may
        // stand before any token.
        SkipSpace();
        if (p_ != end_ && *p_ == c)
        {
            ++p_;
            return true;
        }
        return false;
    }
    // depth is the number of containers already open around this value, 0 for the root.
    bool ReadValue(Value& out, std::size_t depth)
    {
        SkipSpace();
        if (p_ == end_)
        {
            return false;
        }
        switch (*p_)
        {
            case '{':
                return ReadObject(out, depth);
            case '[':
                return ReadArray(out, depth);
            case '"':
            {
                std::string_view text;
                if (!ReadString(text))
                {
                    return false;
                }
                out = Value(text);
                return true;
            }
            case 't':
                return ReadWord("true", out, Value(true));
            case 'f':
                return ReadWord("false", out, Value(false));
            case 'n':
                return ReadWord("null", out, Value());
            default:
                // Any other first character comes here too; with no digit found, ReadInteger
                // refuses it.
                return ReadInteger(out);
        }
    }
    bool ReadWord(std::string_view word, Value& out, Value value)
    {
        // The length is compared first so that the view below does not reach past the end of the
        // text. What follows the word is left to the caller: "truex" matches here and then fails
        // for want of a comma, bracket or end.
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word)
        {
            return false;
        }
        p_ += word.size();
        out = std::move(value);
        return true;
    }
    // Printable ASCII only: escapes, control characters and other bytes are the general
    // parser's.
    bool ReadString(std::string_view& out)
    {
        // The caller has seen the opening quote at p_. The result is a view of the source text,
        // possible because a string without escapes reads the same in both forms.
        const char* start = ++p_;
        while (p_ != end_)
        {
            // Made unsigned because char may be signed, and bytes from 0x80 up would then compare
            // as negative.
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"')
            {
                out = std::string_view(start, static_cast<std::size_t>(p_ - start));
                ++p_;
                return true;
            }
            if (c < 0x20 || c >= 0x80 || c == '\\')
            {
                return false;
            }
            ++p_;
        }
        return false;
    }
    // Integers of up to 18 digits, which every 64-bit integer holds; fractions, exponents and
    // longer numbers are the general parser's.
    bool ReadInteger(Value& out)
    {
        // ReadValue has made sure that p_ is not at the end, so the sign can be read straight
        // away.
        const char* start = p_;
        if (*p_ == '-')
        {
            ++p_;
        }
        const char* digits = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
        {
            ++p_;
        }
        const std::size_t count = static_cast<std::size_t>(p_ - digits);
        // A count of 0 is tested first, so *digits is not read when a lone "-" ends the text. The
        // zero test refuses "01" but lets "0" and "-0" through.
        if (count == 0 || count > 18 || (*digits == '0' && count > 1) ||
            (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')))
        {
            return false;
        }
        std::int64_t value = 0;
        // The result needs no check, as form and length are known by now: for "-12," start is at
        // the sign, count is 2 and the value is -12.
        std::from_chars(start, p_, value);
        out = Value(value);
        return true;
    }
    bool ReadObject(Value& out, std::size_t depth)
    {
        ++p_;
        // With a limit of 2, "[[1]]" passes at depths 0 and 1 and a third level is refused.
        // TreeBuilder counts in the same way, so both paths agree on the limit.
        if (depth >= maxDepth_)
        {
            return false;
        }
        out = Value(ObjectWithRoom());
        if (Take('}'))
        {
            return true;
        }
        // A comma leads back to the key check, so "{"a":1,}" fails there instead of ending the
        // object.
        do
        {
            std::string_view key;
            Value value;
            SkipSpace();
            if (p_ == end_ || *p_ != '"' || !ReadString(key) || !Take(':') ||
                !ReadValue(value, depth + 1))
            {
                return false;
            }
            // A repeated key overwrites the earlier value in its old place, as Set does.
            out.Set(std::string(key), std::move(value));
        } while (Take(','));
        return Take('}');
    }
    bool ReadArray(Value& out, std::size_t depth)
    {
        ++p_;
        if (depth >= maxDepth_)
        {
            return false;
        }
        out = Value::MakeArray();
        if (Take(']'))
        {
            return true;
        }
        do
        {
            Value item;
            // After a trailing comma this meets the bracket, which is no value, so "[1,]" is
            // refused.
            if (!ReadValue(item, depth + 1))
            {
                return false;
            }
            out.Append(std::move(item));
        } while (Take(','));
        return Take(']');
    }

    const char* p_;
    const char* end_;
    std::size_t maxDepth_;
};

// Builds our tree straight from the parser's events, so no second tree is made and the depth
// limit stops a deep text before it has been read to the end.
class TreeBuilder
{
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    explicit TreeBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

    bool null() { return Put(Value()); }
    bool boolean(bool v) { return Put(Value(v)); }
    bool number_integer(std::int64_t v) { return Put(Value(v)); }
    // The parser reports integers without a minus sign here. Up to 9223372036854775807 they stay
    // integers; from 9223372036854775808 they become doubles and may lose low digits.
    bool number_unsigned(std::uint64_t v)
    {
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        {
            return Put(Value(static_cast<double>(v)));
        }
        return Put(Value(static_cast<std::int64_t>(v)));
    }
    bool number_float(double v, const std::string&) { return Put(Value(v)); }
    bool string(std::string& v) { return Put(Value(std::move(v))); }
    bool binary(binary_t&) { return Fail("binary value"); }
    bool start_object(std::size_t) { return Open(Value(ObjectWithRoom())); }
    bool key(std::string& k)
    {
        // Kept until the value arrives. Place moves it out before a nested object can bring its
        // own keys, so one slot is enough at any depth.
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(Value::MakeArray()); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex)
    {
        // Keeps the first reason. Returning false from an event method tells the parser to stop.
        if (error_.empty())
        {
            error_ = ex.what();
        }
        return false;
    }

    Value root;
    std::string error_;

private:
    bool Fail(const char* why)
    {
        error_ = why;
        return false;
    }
    // Places a finished value into the open container (or as the root); returns where it went.
    Value* Place(Value v)
    {
        if (stack_.empty())
        {
            root = std::move(v);
            return &root;
        }
        // The innermost open container takes the value; the parser's order of events guarantees
        // that an object has had its key by now.
        Value* parent = stack_.back();
        if (parent->IsArray())
        {
            return &parent->Append(std::move(v));
        }
        return &parent->Set(std::move(key_), std::move(v));
    }
    bool Put(Value v)
    {
        Place(std::move(v));
        return true;
    }
    bool Open(Value container)
    {
        // Checked before the container is placed, so with a limit of 0 even an empty array is
        // refused.
        if (stack_.size() >= maxDepth_)
        {
            return Fail("nesting too deep");
        }
        // The pointer stays valid while it is on the stack: only the innermost container grows, so
        // no list holding an open container can move its elements.
        stack_.push_back(Place(std::move(container)));
        return true;
    }
    bool Close()
    {
        // Only the pointer goes; the container already sits in its parent or in root.
        stack_.pop_back();
        return true;
    }

    std::size_t maxDepth_;
    std::vector<Value*> stack_;
    std::string key_;
};

// Copies the tree into nlohmann's form, with ordered_json keeping the members in their order. The
// writer uses it for objects with a repeated key.
nlohmann::ordered_json ToNlohmann(const Value& v)
{
    switch (v.type())
    {
        case Type::Null:
            return nullptr;
        case Type::Bool:
            // The getter cannot be empty, as the case has already fixed the type; the same goes
            // for the ones below.
            return *v.GetBool();
        case Type::Int:
            return *v.GetInt64();
        case Type::Double:
        {
            const double d = *v.GetDouble();
            // JSON has no infinity or NaN, so these become null, as they do in Writer.
            return std::isfinite(d) ? nlohmann::ordered_json(d) : nlohmann::ordered_json(nullptr);
        }
        case Type::String:
            return *v.GetString();
        case Type::Array:
        {
            auto out = nlohmann::ordered_json::array();
            for (const Value& item : v.items())
            {
                out.push_back(ToNlohmann(item));
            }
            return out;
        }
        case Type::Object:
        {
            auto out = nlohmann::ordered_json::object();
            for (const Member& m : v.members())
            {
                // Assigning by key merges repeats: the first occurrence sets the place and the
                // last sets the value.
                out[m.key] = ToNlohmann(m.value);
            }
            return out;
        }
    }
    return nullptr;
}

// What nlohmann writes, for the rare text the writer below does not write itself.
std::string NlohmannText(const nlohmann::ordered_json& j)
{
    try
    {
        // -1 asks for compact text, false leaves non-ASCII characters unescaped, and replace puts
        // U+FFFD for invalid bytes where the default handler would throw.
        return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    catch (const std::exception&)
    {
        return "null";
    }
}

// The length of the well-formed UTF-8 sequence starting at `at` (a byte of 0x80 or more), or 0
// for a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF or a
// cut sequence.
std::size_t Utf8Length(std::string_view s, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    const std::size_t left = s.size() - at;
    const unsigned char c = *p;
    std::size_t more = 0;
    // The range allowed for the second byte. Some lead bytes narrow it, which is enough to rule
    // out the malformed forms; later bytes use the full 0x80 to 0xBF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF)
    {
        more = 1;
    }
    else if (c >= 0xE0 && c <= 0xEF)
    {
        more = 2;
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // be a surrogate, so ED A0 80 gives 0.
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        more = 3;
        // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above 0x8F
        // would pass U+10FFFF.
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    }
    else
    {
        return 0;
    }
    // left includes the lead byte, so a whole sequence needs more + 1 bytes: E2 82 at the end of
    // the string has left 2 and more 2 and counts as cut, while E2 82 AC returns 3. Testing this
    // first keeps p[1] within the string.
    if (left <= more || p[1] < lo || p[1] > hi)
    {
        return 0;
    }
    for (std::size_t i = 2; i <= more; ++i)
    {
        if (p[i] < 0x80 || p[i] > 0xBF)
        {
            return 0;
        }
    }
    return more + 1;
}

// Writes the text nlohmann's compact dump gives, straight from the tree: the server writes a
// reply and a few stored cells for every command, and the copy into nlohmann's own tree cost
// more than the writing. Strings with invalid UTF-8 and objects holding a key twice are rare,
// and go through nlohmann so that their replacement characters and merged members stay its.
struct Writer
{
    // Text is only appended, so nested calls write one after another into the same string.
    std::string& out;

    void Write(const Value& v)
    {
        switch (v.type())
        {
            case Type::Null:
                out += "null";
                return;
            case Type::Bool:
                out += *v.GetBool() ? "true" : "false";
                return;
            case Type::Int:
            {
                // The longest 64-bit integer, -9223372036854775808, takes 20 characters. to_chars
                // writes no terminator, so the text ends at the returned pointer.
                char buffer[24];
                out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *v.GetInt64()).ptr);
                return;
            }
            case Type::Double:
            {
                const double d = *v.GetDouble();
                if (!std::isfinite(d))
                {
                    out += "null";
                    return;
                }
                char buffer[64];
                // The library's own routine, the one its dump uses, so the digits match. It needs
                // a finite number, hence the test above, and writes a whole number with a
                // fraction, such as 2.0, which reads back as a double.
                out.append(buffer, nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, d));
                return;
            }
            case Type::String:
                WriteString(*v.GetString());
                return;
            case Type::Array:
            {
                out += '[';
                bool first = true;
                for (const Value& item : v.items())
                {
                    if (!first)
                    {
                        out += ',';
                    }
                    first = false;
                    Write(item);
                }
                out += ']';
                return;
            }
            case Type::Object:
            {
                // The object goes to nlohmann with everything nested in it, so the check comes
                // before the opening brace is written.
                if (HasKeyTwice(v.members()))
                {
                    out += NlohmannText(ToNlohmann(v));
                    return;
                }
                out += '{';
                bool first = true;
                for (const Member& m : v.members())
                {
                    if (!first)
                    {
                        out += ',';
                    }
                    first = false;
                    WriteString(m.key);
                    out += ':';
                    Write(m.value);
                }
                out += '}';
                return;
            }
        }
    }

    // Copies runs of characters that need no change in one append each and writes escapes between
    // them. For a"b the quote at 1 flushes "a", the escape follows, plain becomes 2, and the final
    // append writes "b".
    void WriteString(const std::string& s)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        // Marks where this string began, so a bad byte found late can take back what has been
        // written.
        const std::size_t start = out.size();
        out += '"';
        std::size_t plain = 0;  // start of the run not yet written
        for (std::size_t i = 0; i < s.size();)
        {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\')
            {
                ++i;
                continue;
            }
            if (c >= 0x80)
            {
                const std::size_t length = Utf8Length(s, i);
                if (length == 0)
                {
                    // Drops the opening quote and any runs and escapes so far; NlohmannText brings
                    // its own quotes.
                    out.resize(start);
                    out += NlohmannText(nlohmann::ordered_json(s));
                    return;
                }
                // A valid sequence stays in the current run and is copied unescaped.
                i += length;
                continue;
            }
            // The pending run has to go out before the escape, or the characters would change
            // places.
            out.append(s, plain, i - plain);
            switch (c)
            {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                {
                    const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    out.append(escape, sizeof escape);
                }
            }
            // The next run starts after the escaped character, which must not be copied again.
            plain = ++i;
        }
        out.append(s, plain, s.size() - plain);
        out += '"';
    }

    static bool HasKeyTwice(const Object& members)
    {
        if (members.size() < 2)
        {
            return false;
        }
        // Up to 16 members, comparing pairs takes at most 120 comparisons and no allocation.
        if (members.size() <= 16)
        {
            for (std::size_t i = 1; i < members.size(); ++i)
            {
                for (std::size_t j = 0; j < i; ++j)
                {
                    if (members[i].key == members[j].key)
                    {
                        return true;
                    }
                }
            }
            return false;
        }
        std::vector<std::string_view> keys;
        keys.reserve(members.size());
        for (const Member& m : members)
        {
            keys.emplace_back(m.key);
        }
        // Sorting brings equal keys together, so looking at neighbours is enough. Only the views
        // are sorted; the members keep their order.
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    }
};
}  // namespace

std::optional<bool> Value::GetBool() const
{
    if (const bool* b = std::get_if<bool>(&v_))
    {
        return *b;
    }
    return std::nullopt;
}

// Also accepts a double that holds a whole number in range: 3.0 gives 3, while 3.5 gives nothing.
std::optional<std::int64_t> Value::GetInt64() const
{
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v_))
    {
        return *i;
    }
    if (const double* d = std::get_if<double>(&v_))
    {
        // 2^63 is exactly representable; anything from it up does not fit.
        constexpr double kLimit = 9223372036854775808.0;
        // The range must be checked before the cast, which is undefined for a value that does not
        // fit. The lower bound is included because -2^63 is itself a 64-bit integer.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -kLimit && *d < kLimit)
        {
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

// Goes through GetInt64, so whole doubles count here too. A number out of range gives nothing
// instead of being cut: 2147483648 is refused.
std::optional<std::int32_t> Value::GetInt32() const
{
    const std::optional<std::int64_t> v = GetInt64();
    if (v && *v >= std::numeric_limits<std::int32_t>::min() &&
        *v <= std::numeric_limits<std::int32_t>::max())
    {
        return static_cast<std::int32_t>(*v);
    }
    return std::nullopt;
}

std::optional<double> Value::GetDouble() const
{
    if (const double* d = std::get_if<double>(&v_))
    {
        return *d;
    }
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v_))
    {
        // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

// Points into this value, so it must not be used once the value is changed or destroyed; null for
// any other type.
const std::string* Value::GetString() const
{
    return std::get_if<std::string>(&v_);
}

// Returns the first match, or null when the key is absent or this is not an object, since
// members() is then empty.
const Value* Value::Find(std::string_view key) const
{
    for (const Member& m : members())
    {
        if (m.key == key)
        {
            return &m.value;
        }
    }
    return nullptr;
}

Value* Value::Find(std::string_view key)
{
    // Casting const away is allowed because this overload runs on a non-const value.
    return const_cast<Value*>(static_cast<const Value*>(this)->Find(key));
}

// Adds the member or replaces the one with this key, keeping its place. A value that is not an
// object becomes one and loses what it held. The returned reference lasts until the member list
// grows.
Value& Value::Set(std::string key, Value value)
{
    if (IsNull())
    {
        v_ = Object{};
    }
    Object* object = std::get_if<Object>(&v_);
    if (object == nullptr)
    {
        *this = MakeObject();
        object = std::get_if<Object>(&v_);
    }
    for (Member& m : *object)
    {
        if (m.key == key)
        {
            m.value = std::move(value);
            return m.value;
        }
    }
    object->push_back({std::move(key), std::move(value)});
    return object->back().value;
}

// Turns any other value into an empty array first, dropping its content. As with Set, a later
// Append may move the elements and invalidate the returned reference.
Value& Value::Append(Value value)
{
    if (!IsArray())
    {
        v_ = Array{};
    }
    Array& array = std::get<Array>(v_);
    array.push_back(std::move(value));
    return array.back();
}

const Array& Value::items() const
{
    const Array* a = std::get_if<Array>(&v_);
    return a != nullptr ? *a : kNoItems;
}

const Object& Value::members() const
{
    const Object* o = std::get_if<Object>(&v_);
    return o != nullptr ? *o : kNoMembers;
}

// Counts items or members; strings, numbers and null give 0 because members() is empty for them.
std::size_t Value::size() const
{
    if (IsArray())
    {
        return items().size();
    }
    return members().size();
}

bool Value::operator==(const Value& other) const
{
    // The variant compares the held type first, so the integer 1 and the double 1.0 are not equal.
    return v_ == other.v_;
}

// Applies the size limit before looking at the text, then tries the plain reader, then the general
// parser. The error is written only on failure, and a null pointer means that the caller does not
// want it.
std::optional<Value> Parse(std::string_view text, const ParseLimits& limits, std::string* error)
{
    auto fail = [&](std::string why) -> std::optional<Value>
    {
        if (error != nullptr)
        {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    if (text.size() > limits.maxBytes)
    {
        return fail("text too long");
    }
    // The parser would stop at a NUL byte and take the text before it as the whole of it.
    if (text.find('\0') != std::string_view::npos)
    {
        return fail("NUL byte in the text");
    }
    Value plain;
    // A false result is not yet an error: the text may be valid but hold an escape or a fraction,
    // so nothing is reported here.
    if (PlainReader(text, limits.maxDepth).Read(plain))
    {
        return plain;
    }
    TreeBuilder builder(limits.maxDepth);
    try
    {
        if (!nlohmann::json::sax_parse(text, &builder))
        {
            // builder.error_ carries either the parser's message or the builder's own, such as the
            // one for depth.
            return fail(builder.error_.empty() ? std::string("malformed JSON") : builder.error_);
        }
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }
    // root is a member, which a plain return would copy, so the move spares copying the whole
    // tree.
    return std::move(builder.root);
}

// Gives compact text without blanks. Numbers that are not finite come out as null, so they do not
// survive being parsed again.
std::string Serialize(const Value& value)
{
    std::string out;
    Writer{out}.Write(value);
    return out;
}

}  // namespace Json
