#pragma once
// One node of a parse tree: a token kind and its value. Objects, arrays and parentheses hold
// child lists, commas stay as nodes of their own, and a name node is followed by its value.
//
// Nodes are small views: their text and child lists live in the storage of the tree they came
// from (`ParseTree`), which frees all of them at once. A node or list kept beyond its tree's
// life is held as a `ParseNodeCopy` or a `ParseTree`, which own (and share) what they view.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ParseValue.h"

namespace Kv4
{
class ParseNode;

// A run of sibling nodes, viewed in place.
class ParseList
{
public:
    using value_type = ParseNode;
    using const_iterator = const ParseNode*;
    using iterator = const ParseNode*;

    ParseList() = default;
    ParseList(const ParseNode* data, std::size_t size) : data_(data), size_(size) {}

    const ParseNode* begin() const { return data_; }
    const ParseNode* end() const;
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ParseNode& operator[](std::size_t k) const;
    const ParseNode& front() const { return *data_; }
    const ParseNode& back() const;
    const ParseNode* data() const { return data_; }

private:
    const ParseNode* data_ = nullptr;
    std::size_t size_ = 0;
};

class ParseNode
{
public:
    using List = ParseList;

    ParseNode() : i_(0) {}
    explicit ParseNode(ParseToken t) : token(t), i_(0) {}
    ParseNode(ParseToken t, std::int64_t v) : token(t), i_(v) {}
    ParseNode(ParseToken t, double v) : token(t), f_(v) {}

    ParseToken token = ParseToken::Stop;

    // Text (Let, Sym, Str), integer (Int), double (Float), child list (Brace, Bracket, Paren),
    // or nothing (every other token).
    bool IsText() const { return IsTextToken(token); }
    bool IsList() const { return IsListToken(token); }
    bool IsInt() const { return token == ParseToken::Int; }
    bool IsFloat() const { return token == ParseToken::Float; }
    bool HasValue() const { return IsText() || IsList() || IsInt() || IsFloat(); }
    // The text, or the empty text for a node that holds none.
    std::string_view Text() const
    {
        return IsText() ? std::string_view(s_, n_) : std::string_view();
    }
    // The number (an integer node converted, a double truncated toward zero with saturation);
    // `dv` for every other node.
    std::int64_t Int(std::int64_t dv = 0) const;
    double Float(double dv = 0) const;
    // The child list, or an empty list for a node that holds none.
    List Children() const { return IsList() ? List(kids_, n_) : List(); }

    // Whether two lists hold the same tokens with the same values (doubles bit for bit), all
    // the way down.
    static bool Same(List a, List b);

    static bool IsListToken(ParseToken t)
    {
        return t == ParseToken::Brace || t == ParseToken::Bracket || t == ParseToken::Paren;
    }

    // Calls the handler for every name node, in order, with its name and the node after it
    // (a name that ends its list has no value and is passed over).
    static void IterateNameValues(
        List list, const std::function<void(std::string_view, const ParseNode&)>& handler);
    // Every node that is not a comma is an element; the handler sees the elements of `kind`
    // with their index among all elements.
    static void IterateArray(List list, ParseToken kind,
                             const std::function<void(int, const ParseNode&)>& handler);
    // Int elements; a value outside the 32-bit range is logged and passed over.
    static void IterateIntArray(List list, const std::function<void(int, std::int32_t)>& handler);
    // Quoted-string elements (bare symbols are passed over but counted).
    static void IterateStringArray(List list,
                                   const std::function<void(int, std::string_view)>& handler);
    static void IterateObjectArray(List list, const std::function<void(int, List)>& handler);

private:
    friend class ParseTreeBuilder;
    friend class ParseTreeCopier;

    // Text or child count.
    std::uint32_t n_ = 0;
    union
    {
        const char* s_;
        std::int64_t i_;
        double f_;
        const ParseNode* kids_;
    };
};
static_assert(sizeof(ParseNode) == 16);

inline const ParseNode* ParseList::end() const
{
    return data_ + size_;
}
inline const ParseNode& ParseList::operator[](std::size_t k) const
{
    return data_[k];
}
inline const ParseNode& ParseList::back() const
{
    return data_[size_ - 1];
}

// The storage of one tree: its nodes and texts, freed at once with the last holder.
struct ParseStorage
{
    struct Free
    {
        Free() : owned(true) {}
        explicit Free(bool owns) : owned(owns) {}
        void operator()(void* p) const noexcept;
        bool owned;  // false for nodes that share the storage's own allocation
    };
    // One block (from malloc, so that it can shrink in place once the tree is read; a copy's
    // nodes and texts sit in the storage's own allocation).
    std::unique_ptr<ParseNode, Free> nodes;
    // The text the tree was read from, with its strings unescaped in place.
    std::unique_ptr<char[]> text;
    // Texts that had to be mended (malformed UTF-8) and so no longer fit in place.
    std::vector<std::unique_ptr<char[]>> mended;
};

// An owned, immutable tree: the top-level list of nodes read from one text (or copied from
// another tree). Copies share the storage.
class ParseTree
{
public:
    ParseTree() = default;
    // A copy of `list` and everything below it, in storage of its own (one block).
    explicit ParseTree(ParseList list);

    ParseList List() const { return root_; }
    // Views of a tree convert from a named tree only: a view of a temporary would dangle.
    operator ParseList() const& { return root_; }
    operator ParseList() const&& = delete;

    // The same storage with `part` (a list inside this tree) as the top-level list.
    ParseTree Part(ParseList part) const;

    const ParseNode* begin() const { return root_.begin(); }
    const ParseNode* end() const { return root_.end(); }
    std::size_t size() const { return root_.size(); }
    bool empty() const { return root_.empty(); }
    const ParseNode& operator[](std::size_t k) const { return root_[k]; }
    const ParseNode& front() const { return root_.front(); }

private:
    friend class ParseTreeBuilder;
    friend class ParseTreeArena;
    ParseTree(std::shared_ptr<const ParseStorage> storage, ParseList root)
        : storage_(std::move(storage)), root_(root)
    {
    }

    std::shared_ptr<const ParseStorage> storage_;
    ParseList root_;
};

// Copies of lists made one batch after another (the values one reply leaves behind) in
// blocks shared by the batches: a thousand sections' lists cost a few dozen allocations, not
// two a section. A block lives as long as any copy made in it. Blocks grow with what the
// arena has copied so far, the first as large as the first batch, so a reply of a few lists
// holds no more than their own room.
class ParseTreeArena
{
public:
    // Copies of `lists` (each with everything below it), one tree per list in the order given,
    // appended to `out`.
    void CopyAll(const std::vector<ParseList>& lists, std::vector<std::shared_ptr<ParseTree>>& out);

private:
    static constexpr std::size_t kMaxBlock = 64 * 1024;
    static constexpr std::size_t kMaxTrees = 512;

    std::shared_ptr<ParseStorage> storage_;
    char* free_ = nullptr;
    std::size_t room_ = 0;
    std::size_t placed_ = 0;
    std::shared_ptr<ParseTree[]> trees_;
    std::size_t nextTree_ = 0;
    std::size_t treesMade_ = 0;
    std::size_t treeRoom_ = 0;
};

// A node that owns a copy of its text and children, for values kept after their tree is gone.
class ParseNodeCopy : public ParseNode
{
public:
    ParseNodeCopy() = default;
    ParseNodeCopy(const ParseNode& node);  // NOLINT: copies in place of the node it views

private:
    ParseTree held_;
};

}  // namespace Kv4
