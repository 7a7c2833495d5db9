#pragma once
// One typed cell of a dataset section: a 64-bit integer, a double, a text, a list or a map,
// with the flag that says it was changed locally and still has to reach the server. Values
// from the server stay as the parser made them (objects and arrays as node lists); the
// section's typed reads convert on the way out.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "foundation/ParseNode.h"

namespace Kv4
{
class DataSection;

enum class DataType : std::int32_t
{
    Int = 0,
    Float = 1,
    Str = 2,
    List = 3,
    Dictionary = 4,
};

class DataValue
{
public:
    using IntList = std::vector<std::int32_t>;
    using StrList = std::vector<std::string>;
    using IntMap = std::map<std::string, std::int32_t, std::less<>>;
    using StrMap = std::map<std::string, std::string, std::less<>>;
    using NodeList = ParseTree;
    // Lists and maps are held by reference: a Set of a list keeps that very list, and a
    // Clone shares it.
    using Box =
        std::variant<std::monostate, std::int64_t, double, std::string, std::shared_ptr<IntList>,
                     std::shared_ptr<StrList>, std::shared_ptr<IntMap>, std::shared_ptr<StrMap>,
                     std::shared_ptr<NodeList>>;

    DataValue() = default;
    explicit DataValue(DataSection* owner) : section(owner) {}

    // The value first and the small fields last, so that a cell packs without gaps: a full
    // sync holds tens of thousands.
    Box value;
    DataSection* section = nullptr;
    DataType type = DataType::Int;
    bool modified = false;
    bool insync = false;

    // Stores type and value; with `modify`, marks the cell, its section and its dataset.
    void Set(DataType t, Box v, bool modify);
    bool HasValue() const { return !std::holds_alternative<std::monostate>(value); }

    // Typed views; each needs the matching stored kind (Int for i and l, Float for f and d,
    // Str for s) and gives 0 or the empty text otherwise.
    std::int32_t i() const { return static_cast<std::int32_t>(l()); }
    std::int64_t l() const;
    float f() const { return static_cast<float>(d()); }
    double d() const;
    const std::string& s() const;

    // Same fields; the value itself is shared, not copied.
    DataValue Clone() const { return *this; }

    // The value's text form (numbers in the invariant culture, lists and maps empty).
    static std::string TextOf(const Box& v);
};

}  // namespace Kv4
