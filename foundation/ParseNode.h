#pragma once
// One node of a parse tree: a token kind and its value. Objects, arrays and parentheses hold
// child lists, commas stay as nodes of their own, and a name node is followed by its value.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/ParseValue.h"

namespace Kv4
{
class ParseNode
{
public:
    using List = std::vector<ParseNode>;

    ParseNode() = default;
    explicit ParseNode(ParseToken t) : token(t) {}
    ParseNode(ParseToken t, std::string text) : token(t), value(std::move(text)) {}
    ParseNode(ParseToken t, std::int64_t v) : token(t), value(v) {}
    ParseNode(ParseToken t, double v) : token(t), value(v) {}
    ParseNode(ParseToken t, List children) : token(t), value(std::move(children)) {}

    ParseToken token = ParseToken::Stop;
    // Text (Let, Sym, Str), integer (Int), double (Float), child list (Brace, Bracket, Paren),
    // or nothing (Comma).
    std::variant<std::monostate, std::string, std::int64_t, double, List> value;

    bool IsText() const { return std::holds_alternative<std::string>(value); }
    bool IsList() const { return std::holds_alternative<List>(value); }
    // The text, or the empty text for a node that holds none.
    const std::string& Text() const;
    // The number (an integer node converted, a double truncated toward zero with saturation);
    // `dv` for every other node.
    std::int64_t Int(std::int64_t dv = 0) const;
    double Float(double dv = 0) const;
    // The child list, or an empty list for a node that holds none.
    const List& Children() const;

    // Calls the handler for every name node, in order, with its name and the node after it
    // (a name that ends its list has no value and is passed over).
    static void IterateNameValues(
        const List& list, const std::function<void(const std::string&, const ParseNode&)>& handler);
    // Every node that is not a comma is an element; the handler sees the elements of `kind`
    // with their index among all elements.
    static void IterateArray(const List& list, ParseToken kind,
                             const std::function<void(int, const ParseNode&)>& handler);
    // Int elements; a value outside the 32-bit range is logged and passed over.
    static void IterateIntArray(const List& list,
                                const std::function<void(int, std::int32_t)>& handler);
    // Quoted-string elements (bare symbols are passed over but counted).
    static void IterateStringArray(const List& list,
                                   const std::function<void(int, const std::string&)>& handler);
    static void IterateObjectArray(const List& list,
                                   const std::function<void(int, const List&)>& handler);
};

}  // namespace Kv4
