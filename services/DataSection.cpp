/*
 * Keeps the cells of one section and converts their values on the way in and out. The Set
 * overloads go through MarkCell, which finds or makes the cell and lets DataValue::Set raise the
 * flags on cell, section and dataset together; scalar writes that would change nothing return
 * before that. Scalar reads need the cell's type and the kind of value it holds to agree. List and
 * map reads take containers set locally as well as raw parser nodes from the server. Save writes
 * the flagged cells and lowers the flags again.
 */
#include "services/DataSection.h"

#include <cmath>
#include <limits>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "platform/engine/Invariant.h"
#include "services/Dataset.h"

namespace Kv4
{
namespace
{
// Truncation toward zero that saturates instead of overflowing.
std::int64_t Truncate(double d)
{
    // Casting NaN or an out-of-range double to an integer is undefined behaviour in C++, so these
    // are settled before the cast.
    if (std::isnan(d))
    {
        return 0;
    }
    // The bound is 2^63, one above the largest int64, which a double cannot hold exactly. So 1e19
    // gives 9223372036854775807, while 2.9 passes both bounds and gives 2.
    if (d >= 9.2233720368547758e18)
    {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (d <= -9.2233720368547758e18)
    {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(d);
}

// Keeps the low 32 bits, so large values wrap instead of saturating: 4294967297 gives 1.
std::int32_t Low32(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

std::int64_t ParseInteger(std::string_view text)
{
    std::int64_t v = 0;
    return Engine::Invariant::TryParseInt64(text, v, Engine::Invariant::Style::Lenient) ? v : 0;
}

// A node's value as text: its text, a number's invariant form, nothing for anything else.
std::string NodeText(const ParseNode& n)
{
    if (n.IsText())
    {
        return std::string(n.Text());
    }
    if (n.IsInt())
    {
        return Engine::Invariant::ToText(n.Int());
    }
    if (n.IsFloat())
    {
        return Engine::Invariant::ShortestText(n.Float());
    }
    return {};
}

// A node as an integer the way list and map reads take it.
std::int64_t NodeInteger(const ParseNode& n)
{
    // Text is parsed, so "12" gives 12 and unreadable text gives 0; a float loses its fraction. A
    // nested list counts as 0 rather than being skipped, so the elements after it keep their
    // places.
    switch (n.token)
    {
        case ParseToken::Str:
        case ParseToken::Sym:
        case ParseToken::Let:
            return ParseInteger(n.Text());
        case ParseToken::Int:
            return n.Int();
        case ParseToken::Float:
            return Truncate(n.Float());
        default:
            return 0;
    }
}

template <class Nodes>
std::string NodeListText(const Nodes& list)
{
    std::string out = "[";
    for (const ParseNode& n : list)
    {
        if (out.size() > 1)
        {
            out += ", ";
        }
        out += n.IsList() ? std::string("[...]") : NodeText(n);
    }
    out += "]";
    return out;
}

// Writes one element of a node list. What is neither text nor number goes out as null, so the
// array keeps its length.
void WriteNode(Json& json, const ParseNode& n)
{
    if (n.IsText())
    {
        json.Value(n.Text());
    }
    else if (n.IsInt())
    {
        json.Value(n.Int());
    }
    else if (n.IsFloat())
    {
        json.Value(n.Float());
    }
    else
    {
        json.Null();
    }
}
}  // namespace

DataSection::DataSection(std::string fullName, Dataset* owner)
    : name(std::move(fullName)), dataset(owner)
{
    // Only the first underscore splits: "shop_item_3" gives type "shop" and id "item_3".
    const auto cut = name.find('_');
    if (cut == std::string::npos)
    {
        id = name;
    }
    else
    {
        type = name.substr(0, cut);
        id = name.substr(cut + 1);
    }
}

// ---- writes ----

DataValue& DataSection::GetOrCreate(std::string_view key)
{
    // lower_bound gives either the cell or the place where it belongs, which then serves as the
    // hint for the insert. A new cell points back to this section so that its mark can travel up;
    // until set, it holds no value.
    auto it = values.lower_bound(key);
    if (it == values.end() || it->first != key)
    {
        it = values.emplace_hint(it, key, this);
    }
    return it->second;
}

void DataSection::MarkCell(std::string_view key, DataType t, DataValue::Box v)
{
    GetOrCreate(key).Set(t, std::move(v), true);
}

void DataSection::Set(std::string_view key, std::string_view text)
{
    // Setting the text already held raises no flag, so nothing is sent for it. On an absent key
    // even an empty text makes a cell and marks it.
    const DataValue* cell = Get(key);
    if (cell != nullptr)
    {
        const auto* s = std::get_if<std::string>(&cell->value);
        if (s != nullptr && *s == text)
        {
            return;
        }
    }
    MarkCell(key, DataType::Str, std::string(text));
}

void DataSection::Set(std::string_view key, std::int64_t v)
{
    if (const DataValue* cell = Get(key))
    {
        // A number held as a double counts as equal too: setting 5 over 5.0 changes nothing and
        // the cell stays a Float. A held text "5" is replaced and marked.
        const auto* i = std::get_if<std::int64_t>(&cell->value);
        const auto* d = std::get_if<double>(&cell->value);
        if ((i != nullptr && *i == v) || (d != nullptr && *d == static_cast<double>(v)))
        {
            return;
        }
    }
    MarkCell(key, DataType::Int, v);
}

void DataSection::Set(std::string_view key, double v)
{
    if (const DataValue* cell = Get(key))
    {
        const auto* i = std::get_if<std::int64_t>(&cell->value);
        const auto* d = std::get_if<double>(&cell->value);
        const bool number = i != nullptr || d != nullptr;
        const double held = i != nullptr ? static_cast<double>(*i) : d != nullptr ? *d : 0.0;
        // Small differences are dropped: 3 held against 3.00000000005 differs by 5e-11 and stays,
        // while 3.001 turns the cell into a Float. NaN fails the comparison, so it is stored and
        // marked each time.
        if (number && std::fabs(held - v) <= 1e-10)
        {
            return;
        }
    }
    MarkCell(key, DataType::Float, v);
}

// Not compared with the held list: the caller may have edited the very list the cell shares, and
// old and new would then look equal. The pointer must not be null, as the list reads and Save
// dereference it.
void DataSection::Set(std::string_view key, std::shared_ptr<DataValue::IntList> list)
{
    MarkCell(key, DataType::List, std::move(list));
}

void DataSection::Set(std::string_view key, std::shared_ptr<DataValue::StrList> list)
{
    MarkCell(key, DataType::List, std::move(list));
}

void DataSection::Set(std::string_view key, std::shared_ptr<DataValue::IntMap> map)
{
    MarkCell(key, DataType::Dictionary, std::move(map));
}

void DataSection::Set(std::string_view key, std::shared_ptr<DataValue::StrMap> map)
{
    MarkCell(key, DataType::Dictionary, std::move(map));
}

void DataSection::Delete(std::string_view key)
{
    // Pointers that Get handed out for this cell are dead afterwards. A mark the cell still
    // carried goes with it, so Save no longer writes its value.
    auto it = values.find(key);
    if (it != values.end())
    {
        values.erase(it);
    }
}

// ---- reads ----

DataValue* DataSection::Get(std::string_view key)
{
    auto it = values.find(key);
    return it != values.end() ? &it->second : nullptr;
}

const DataValue* DataSection::Get(std::string_view key) const
{
    auto it = values.find(key);
    return it != values.end() ? &it->second : nullptr;
}

bool DataSection::IsEmpty(std::string_view key) const
{
    const DataValue* cell = Get(key);
    return cell == nullptr || !cell->HasValue();
}

bool DataSection::Get(std::string_view key, std::optional<std::string>& out,
                      const std::optional<std::string>& dv) const
{
    out = dv;
    const DataValue* cell = Get(key);
    if (cell == nullptr)
    {
        return false;
    }
    switch (cell->type)
    {
        case DataType::Str:
            if (const auto* s = std::get_if<std::string>(&cell->value))
            {
                out = *s;
            }
            else
            {
                // A cell typed as text but holding none reads as none and counts as found,
                // overriding the default.
                out.reset();
            }
            return true;
        case DataType::Int:
        case DataType::Float:
            // An integer 7 reads as "7" when a default is given; without one the output stays
            // none, yet the call returns true.
            if (dv.has_value() && cell->HasValue())
            {
                out = DataValue::TextOf(cell->value);
            }
            return true;
        default:
            return false;
    }
}

bool DataSection::Get(std::string_view key, std::string& out, std::string_view dv) const
{
    std::optional<std::string> text;
    // Passing a default that is always present makes numbers convert; value_or covers the case
    // left over, a text cell that holds no text.
    const bool ok = Get(key, text, std::optional<std::string>(std::string(dv)));
    out = text.value_or(std::string());
    return ok;
}

bool DataSection::Get(std::string_view key, std::int64_t& out, std::int64_t dv) const
{
    const DataValue* cell = Get(key);
    if (cell != nullptr)
    {
        // Text is not parsed here: a cell holding "12" gives the default and false, whereas a text
        // element inside a node list does get parsed.
        if (cell->type == DataType::Int)
        {
            if (const auto* i = std::get_if<std::int64_t>(&cell->value))
            {
                out = *i;
                return true;
            }
        }
        else if (cell->type == DataType::Float)
        {
            if (const auto* d = std::get_if<double>(&cell->value))
            {
                out = Truncate(*d);
                return true;
            }
        }
    }
    out = dv;
    return false;
}

bool DataSection::Get(std::string_view key, std::int32_t& out, std::int32_t dv) const
{
    std::int64_t v = 0;
    const bool ok = Get(key, v, static_cast<std::int64_t>(dv));
    out = Low32(v);
    return ok;
}

bool DataSection::Get(std::string_view key, double& out, double dv) const
{
    const DataValue* cell = Get(key);
    if (cell != nullptr)
    {
        if (cell->type == DataType::Float)
        {
            if (const auto* d = std::get_if<double>(&cell->value))
            {
                out = *d;
                return true;
            }
        }
        else if (cell->type == DataType::Int)
        {
            if (const auto* i = std::get_if<std::int64_t>(&cell->value))
            {
                out = static_cast<double>(*i);
                return true;
            }
        }
    }
    out = dv;
    return false;
}

bool DataSection::Get(std::string_view key, float& out, float dv) const
{
    double v = 0;
    const bool ok = Get(key, v, static_cast<double>(dv));
    out = static_cast<float>(v);
    return ok;
}

bool DataSection::Get(std::string_view key, bool& out, bool dv) const
{
    std::int64_t v = 0;
    if (Get(key, v, 0))
    {
        // Judged after truncation and narrowing: 0.5 reads as false because it truncates to 0, and
        // 4294967296 because its low 32 bits are 0.
        out = Low32(v) != 0;
        return true;
    }
    out = dv;
    return false;
}

bool DataSection::Get(std::string_view key, std::vector<std::int32_t>& out) const
{
    const DataValue* cell = Get(key);
    if (cell == nullptr || !cell->HasValue())
    {
        return false;
    }
    // A list set locally holds plain integers, one from the server still holds nodes. A list of
    // texts set locally matches neither and gives false.
    if (const auto* list = std::get_if<std::shared_ptr<DataValue::IntList>>(&cell->value))
    {
        out.insert(out.end(), (*list)->begin(), (*list)->end());
        return true;
    }
    if (const auto* nodes = std::get_if<std::shared_ptr<DataValue::NodeList>>(&cell->value))
    {
        for (const ParseNode& n : **nodes)
        {
            if (n.token != ParseToken::Comma)
            {
                out.push_back(Low32(NodeInteger(n)));
            }
        }
        return true;
    }
    return false;
}

bool DataSection::Get(std::string_view key, std::vector<std::string>& out) const
{
    const DataValue* cell = Get(key);
    if (cell == nullptr || !cell->HasValue())
    {
        return false;
    }
    if (const auto* list = std::get_if<std::shared_ptr<DataValue::StrList>>(&cell->value))
    {
        out.insert(out.end(), (*list)->begin(), (*list)->end());
        return true;
    }
    if (const auto* nodes = std::get_if<std::shared_ptr<DataValue::NodeList>>(&cell->value))
    {
        for (const ParseNode& n : **nodes)
        {
            if (n.token != ParseToken::Comma)
            {
                out.push_back(NodeText(n));
            }
        }
        return true;
    }
    return false;
}

template <class Map, class Convert>
bool DataSection::ReadNumericMap(std::string_view key, Map& out, Convert convert)
{
    DataValue* cell = Get(key);
    if (cell == nullptr)
    {
        return false;
    }
    auto* held = std::get_if<std::shared_ptr<DataValue::NodeList>>(&cell->value);
    if (held == nullptr || !*held)
    {
        return true;
    }
    // Pairs are formed by position, so commas have to go first: names a and b with values 1 and 2
    // arrive as five nodes and leave four, read as (a, 1) and (b, 2). Filtering a copy leaves the
    // stored list whole.
    std::vector<ParseNode> nodes;
    for (const ParseNode& n : **held)
    {
        if (n.token != ParseToken::Comma)
        {
            nodes.push_back(n);
        }
    }
    // With an odd count some node has no partner and the pairs after it would be shifted, so
    // nothing is added at all.
    if (nodes.size() % 2 != 0)
    {
        Debug::LogErrorf("Invalid MAP: {0}", NodeListText(nodes));
        return false;
    }
    for (std::size_t k = 0; k + 1 < nodes.size(); k += 2)
    {
        convert(nodes[k], nodes[k + 1], out);
    }
    return true;
}

bool DataSection::Get(std::string_view key, std::map<std::string, std::int32_t>& out)
{
    const DataValue* cell = Get(key);
    if (cell != nullptr)
    {
        // Both this insert and the emplace in the node path keep what the caller's map already
        // has: with a = 1 in it, a stored a = 2 is ignored.
        if (const auto* map = std::get_if<std::shared_ptr<DataValue::IntMap>>(&cell->value))
        {
            out.insert((*map)->begin(), (*map)->end());
            return true;
        }
    }
    return ReadNumericMap(key, out,
                          [](const ParseNode& name, const ParseNode& v, auto& m)
                          { m.emplace(name.Text(), Low32(NodeInteger(v))); });
}

bool DataSection::Get(std::string_view key, std::map<std::string, std::int64_t>& out)
{
    return ReadNumericMap(key, out,
                          [](const ParseNode& name, const ParseNode& v, auto& m)
                          { m.emplace(name.Text(), NodeInteger(v)); });
}

bool DataSection::Get(std::string_view key, std::map<std::int32_t, std::string>& out)
{
    // The name "12" becomes key 12. Names that do not parse share key 0, where the first one
    // stays.
    return ReadNumericMap(key, out,
                          [](const ParseNode& name, const ParseNode& v, auto& m)
                          { m.emplace(Low32(ParseInteger(name.Text())), NodeText(v)); });
}

bool DataSection::Get(std::string_view key, std::map<std::string, std::string>& out) const
{
    const DataValue* cell = Get(key);
    if (cell == nullptr)
    {
        return false;
    }
    if (const auto* map = std::get_if<std::shared_ptr<DataValue::StrMap>>(&cell->value))
    {
        out.insert((*map)->begin(), (*map)->end());
    }
    else if (const auto* nodes = std::get_if<std::shared_ptr<DataValue::NodeList>>(&cell->value))
    {
        const DataValue::NodeList& list = **nodes;
        for (std::size_t k = 0; k < list.size(); ++k)
        {
            // Names are found by token rather than by pairs, so commas need no filtering and an
            // odd count is no error; a name at the very end gets an empty text.
            if (list[k].token == ParseToken::Let)
            {
                out.emplace(list[k].Text(),
                            k + 1 < list.size() ? NodeText(list[k + 1]) : std::string());
            }
        }
    }
    return true;
}

// ---- save ----

void DataSection::Save(Json& json)
{
    if (!modified)
    {
        return;
    }
    for (auto& [key, cell] : values)
    {
        if (!cell.modified)
        {
            continue;
        }
        // Lowered on writing, not when the server answers: a Set made while the command is under
        // way raises it again, and a later command carries the newer value.
        cell.modified = false;
        json.Name(key);
        const DataValue::Box& v = cell.value;
        switch (cell.type)
        {
            // A list or map goes out whole, never as a difference from what was sent before.
            case DataType::List:
                json.BeginArray();
                if (const auto* ints = std::get_if<std::shared_ptr<DataValue::IntList>>(&v))
                {
                    for (std::int32_t i : **ints)
                    {
                        json.Value(i);
                    }
                }
                else if (const auto* strs = std::get_if<std::shared_ptr<DataValue::StrList>>(&v))
                {
                    for (const std::string& s : **strs)
                    {
                        json.Value(s);
                    }
                }
                else if (const auto* nodes = std::get_if<std::shared_ptr<DataValue::NodeList>>(&v))
                {
                    for (const ParseNode& n : **nodes)
                    {
                        if (n.token != ParseToken::Comma)
                        {
                            WriteNode(json, n);
                        }
                    }
                }
                json.EndArray();
                break;
            case DataType::Dictionary:
                json.BeginObject();
                if (const auto* ints = std::get_if<std::shared_ptr<DataValue::IntMap>>(&v))
                {
                    for (const auto& [k, i] : **ints)
                    {
                        json.Name(k).Value(i);
                    }
                }
                else if (const auto* strs = std::get_if<std::shared_ptr<DataValue::StrMap>>(&v))
                {
                    for (const auto& [k, s] : **strs)
                    {
                        json.Name(k).Value(s);
                    }
                }
                json.EndObject();
                break;
            // Scalars go by the kind held, not by the type, and a marked cell without a value is
            // sent as null.
            default:
                if (const auto* i = std::get_if<std::int64_t>(&v))
                {
                    json.Value(*i);
                }
                else if (const auto* d = std::get_if<double>(&v))
                {
                    json.Value(*d);
                }
                else if (const auto* s = std::get_if<std::string>(&v))
                {
                    json.Value(*s);
                }
                else
                {
                    json.Null();
                }
        }
    }
    modified = false;
}

}  // namespace Kv4
