#pragma once
// A reply's "_custom" members from a JSON object text, as the dataset hands them to a command.

#include <string>

#include "foundation/Parse.h"
#include "services/Dataset.h"

namespace TestSupport
{
inline Kv4::Dataset::ResultMap CustomReply(const std::string& json)
{
    Kv4::Dataset::ResultMap out;
    const Kv4::ParseTree tree = Kv4::Parse::Tree(json);
    if (!tree.empty())
    {
        Kv4::ParseNode::IterateNameValues(tree.front().Children(),
                                          [&](std::string_view name, const Kv4::ParseNode& value)
                                          { out.emplace(std::string(name), value); });
    }
    return out;
}
}  // namespace TestSupport
