#include "platform/json/Json.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace Json
{
namespace
{
const Array kNoItems;
const Object kNoMembers;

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
    bool start_object(std::size_t) { return Open(Value::MakeObject()); }
    bool key(std::string& k)
    {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(Value::MakeArray()); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex)
    {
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
        if (stack_.size() >= maxDepth_)
        {
            return Fail("nesting too deep");
        }
        stack_.push_back(Place(std::move(container)));
        return true;
    }
    bool Close()
    {
        stack_.pop_back();
        return true;
    }

    std::size_t maxDepth_;
    std::vector<Value*> stack_;
    std::string key_;
};

nlohmann::ordered_json ToNlohmann(const Value& v)
{
    switch (v.type())
    {
        case Type::Null:
            return nullptr;
        case Type::Bool:
            return *v.GetBool();
        case Type::Int:
            return *v.GetInt64();
        case Type::Double:
        {
            const double d = *v.GetDouble();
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
                out[m.key] = ToNlohmann(m.value);
            }
            return out;
        }
    }
    return nullptr;
}
}  // namespace

std::optional<bool> Value::GetBool() const
{
    if (const bool* b = std::get_if<bool>(&v_))
    {
        return *b;
    }
    return std::nullopt;
}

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
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -kLimit && *d < kLimit)
        {
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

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
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

const std::string* Value::GetString() const
{
    return std::get_if<std::string>(&v_);
}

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
    return const_cast<Value*>(static_cast<const Value*>(this)->Find(key));
}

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
    return v_ == other.v_;
}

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
    TreeBuilder builder(limits.maxDepth);
    try
    {
        if (!nlohmann::json::sax_parse(text, &builder))
        {
            return fail(builder.error_.empty() ? std::string("malformed JSON") : builder.error_);
        }
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }
    return std::move(builder.root);
}

std::string Serialize(const Value& value)
{
    try
    {
        return ToNlohmann(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    catch (const std::exception&)
    {
        return "null";
    }
}

}  // namespace Json
