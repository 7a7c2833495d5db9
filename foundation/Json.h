#pragma once
// Forward-only JSON text writer with chainable calls that places the commas itself. Request
// bodies, saved dataset sections, forwarded log lines and the resume save are written with it;
// the caller opens and closes levels and writes a name before each member value.

#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Kv4
{
class Json
{
public:
    static constexpr std::size_t kInitialCapacity = 2048;

    Json() { _buf.reserve(kInitialCapacity); }

    Json& BeginObject() { return Begin('{'); }
    Json& EndObject() { return End('}'); }
    Json& BeginArray() { return Begin('['); }
    Json& EndArray() { return End(']'); }
    Json& Begin(char c)
    {
        Separate();
        _buf.push_back(c);
        _mask <<= 1;
        return *this;
    }
    Json& End(char c)
    {
        _buf.push_back(c);
        _mask = (_mask >> 1) | 1u;
        return *this;
    }

    // Names are escaped like string values: they may come from server data.
    Json& Name(std::string_view name);

    Json& Value(bool v)
    {
        Separate();
        _buf.append(v ? "true" : "false");
        return Wrote();
    }
    Json& Value(std::int64_t v);
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, std::int64_t>) Json& Value(T v)
    {
        return Value(static_cast<std::int64_t>(v));
    }
    Json& Value(double v);
    Json& Value(float v) { return Value(static_cast<double>(v)); }
    Json& Value(std::string_view v);
    Json& Value(const std::string& v) { return Value(std::string_view(v)); }
    Json& Value(const char* v) { return Value(v ? std::string_view(v) : std::string_view()); }
    // A null text is written as the empty string.
    Json& Value(std::nullptr_t) { return Value(std::string_view()); }
    Json& EscapedValue(std::string_view v) { return Value(v); }
    // The other writer's whole text, unchanged.
    Json& Value(const Json& other)
    {
        Separate();
        _buf.append(other._buf);
        return Wrote();
    }
    // A value of any type: float (widened) and double as numbers, 32- and 64-bit integers,
    // bool, text; null and every other type as null.
    Json& ValueObject(const std::any& v);
    Json& ArrayValue(const std::vector<std::any>& list);
    Json& Null()
    {
        Separate();
        _buf.append("null");
        return Wrote();
    }
    // Already formed JSON, written unchanged.
    Json& Verbatim(std::string_view text)
    {
        Separate();
        _buf.append(text);
        return Wrote();
    }
    Json& Clear()
    {
        _buf.clear();
        _mask = 0;
        return *this;
    }

    const std::string& ToString() const { return _buf; }

    // The escaped form of UTF-8 `text` without the surrounding quotes, per UTF-16 code unit.
    static std::string Escape(std::string_view text);
    static void AppendEscaped(std::string& out, std::string_view text);
    // The reversible form: 15 significant digits when that reads back to the same double,
    // else 17; "NaN", "Infinity", "-Infinity".
    static void AppendRoundTrip(std::string& out, double v);
    // The general form with at most `precision` (1..17) significant digits.
    static void AppendGeneral(std::string& out, double v, int precision);

private:
    void Separate()
    {
        if (_mask & 1u)
        {
            _buf.push_back(',');
        }
    }
    Json& Wrote()
    {
        _mask |= 1u;
        return *this;
    }

    std::string _buf;
    // One flag per open level (bit 0 the innermost): a value is already written there.
    std::uint64_t _mask = 0;
};

}  // namespace Kv4
