#pragma once
// Reply payloads written as JSON text, parsed the way the messenger hands them to a dataset.

#include <string>

#include "foundation/Parse.h"
#include "foundation/ParseNode.h"

namespace TestSupport
{
// The top-level name and value nodes of a JSON object text.
inline Kv4::ParseTree Payload(const std::string& objectText)
{
    const Kv4::ParseTree tree = Kv4::Parse::Tree(objectText);
    return tree.empty() ? Kv4::ParseTree() : tree.Part(tree.front().Children());
}

}  // namespace TestSupport
