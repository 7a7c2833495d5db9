#pragma once
// A small JSON value tree with limited parsing and serialising. Objects keep their members in
// the order they were read or set. Numeric reads are checked: a value that does not fit the
// asked type reads as nothing, never as a wrapped or truncated number.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Json
{
enum class Type : std::uint8_t
{
    Null,
    Bool,
    Int,
    Double,
    String,
    Array,
    Object,
};

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value
{
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(std::int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Array v) : v_(std::move(v)) {}
    Value(Object v) : v_(std::move(v)) {}

    static Value MakeArray() { return Value(Array{}); }
    static Value MakeObject() { return Value(Object{}); }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool IsNull() const { return type() == Type::Null; }
    bool IsObject() const { return type() == Type::Object; }
    bool IsArray() const { return type() == Type::Array; }
    bool IsString() const { return type() == Type::String; }
    bool IsNumber() const { return type() == Type::Int || type() == Type::Double; }

    std::optional<bool> GetBool() const;
    // An integer, or a double with an integral value inside the range.
    std::optional<std::int64_t> GetInt64() const;
    std::optional<std::int32_t> GetInt32() const;
    std::optional<double> GetDouble() const;
    // Null when the value is not a string.
    const std::string* GetString() const;

    // The first member with the key; null when absent or when this is not an object.
    const Value* Find(std::string_view key) const;
    Value* Find(std::string_view key);
    // Makes this an object when it is null, then replaces the member's value or appends it.
    Value& Set(std::string key, Value value);
    // Makes this an array when it is null, then appends.
    Value& Append(Value value);

    // Empty for a value of another type.
    const Array& items() const;
    const Object& members() const;
    std::size_t size() const;

    bool operator==(const Value& other) const;

private:
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> v_;
};

struct Member
{
    std::string key;
    Value value;
    bool operator==(const Member& other) const = default;
};

struct ParseLimits
{
    std::size_t maxBytes = 1u << 20;
    std::size_t maxDepth = 64;
};

// Parses one complete JSON text. Texts over the size limit, nested deeper than the depth
// limit, with invalid UTF-8 or trailing content give nothing, with the reason in `error`.
std::optional<Value> Parse(std::string_view text, const ParseLimits& limits = {},
                           std::string* error = nullptr);

// Compact JSON text. Invalid UTF-8 in strings is replaced, doubles that are not finite are null.
std::string Serialize(const Value& value);

}  // namespace Json
