#include "foundation/ParseNode.h"

#include <cmath>
#include <limits>

#include "foundation/Debug.h"

namespace Kv4
{
const std::string& ParseNode::Text() const
{
    static const std::string kEmpty;
    const auto* s = std::get_if<std::string>(&value);
    return s ? *s : kEmpty;
}

std::int64_t ParseNode::Int(std::int64_t dv) const
{
    if (const auto* i = std::get_if<std::int64_t>(&value))
    {
        return *i;
    }
    if (const auto* f = std::get_if<double>(&value))
    {
        if (std::isnan(*f))
        {
            return dv;
        }
        if (*f <= -9.2233720368547758e18)
        {
            return std::numeric_limits<std::int64_t>::min();
        }
        if (*f >= 9.2233720368547758e18)
        {
            return std::numeric_limits<std::int64_t>::max();
        }
        return static_cast<std::int64_t>(*f);
    }
    return dv;
}

double ParseNode::Float(double dv) const
{
    if (const auto* f = std::get_if<double>(&value))
    {
        return *f;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value))
    {
        return static_cast<double>(*i);
    }
    return dv;
}

const ParseNode::List& ParseNode::Children() const
{
    static const List kEmpty;
    const auto* l = std::get_if<List>(&value);
    return l ? *l : kEmpty;
}

void ParseNode::IterateNameValues(
    const List& list, const std::function<void(const std::string&, const ParseNode&)>& handler)
{
    for (std::size_t k = 0; k + 1 < list.size(); ++k)
    {
        if (list[k].token == ParseToken::Let)
        {
            handler(list[k].Text(), list[k + 1]);
        }
    }
}

void ParseNode::IterateArray(const List& list, ParseToken kind,
                             const std::function<void(int, const ParseNode&)>& handler)
{
    int index = 0;
    for (const auto& node : list)
    {
        if (node.token == ParseToken::Comma)
        {
            continue;
        }
        if (node.token == kind)
        {
            handler(index, node);
        }
        ++index;
    }
}

void ParseNode::IterateIntArray(const List& list,
                                const std::function<void(int, std::int32_t)>& handler)
{
    IterateArray(list, ParseToken::Int,
                 [&](int index, const ParseNode& node)
                 {
                     const std::int64_t v = node.Int();
                     if (v < std::numeric_limits<std::int32_t>::min() ||
                         v > std::numeric_limits<std::int32_t>::max())
                     {
                         Debug::LogErrorf("IterateIntArray: element {0} is out of range: {1}",
                                          index, v);
                         return;
                     }
                     handler(index, static_cast<std::int32_t>(v));
                 });
}

void ParseNode::IterateStringArray(const List& list,
                                   const std::function<void(int, const std::string&)>& handler)
{
    IterateArray(list, ParseToken::Str,
                 [&](int index, const ParseNode& node) { handler(index, node.Text()); });
}

void ParseNode::IterateObjectArray(const List& list,
                                   const std::function<void(int, const List&)>& handler)
{
    IterateArray(list, ParseToken::Brace,
                 [&](int index, const ParseNode& node) { handler(index, node.Children()); });
}

}  // namespace Kv4
