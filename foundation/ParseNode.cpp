/*
 * Reads numbers out of parse nodes, compares and walks node lists, and copies lists into storage
 * of their own. A copy takes two passes over the same input: Measure adds up nodes and text bytes,
 * one block is allocated for that total, and Place fills it. Place trusts the measured counts and
 * checks no bounds, so the source must not change between the passes. Copied nodes point into the
 * block by raw pointer, and the shared storage held by each tree keeps those pointers valid.
 */
#include "foundation/ParseNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/Debug.h"

namespace Kv4
{
std::int64_t ParseNode::Int(std::int64_t dv) const
{
    if (IsInt())
    {
        return i_;
    }
    if (IsFloat())
    {
        // NaN fails both range tests below, and casting it to an integer is undefined, so it takes
        // the default here.
        if (std::isnan(f_))
        {
            return dv;
        }
        if (f_ <= -9.2233720368547758e18)
        {
            return std::numeric_limits<std::int64_t>::min();
        }
        // The bounds are -2^63 and 2^63, both exact doubles. The largest int64, 2^63 - 1, has no
        // double of its own, so 2^63 itself must saturate here: casting it would be undefined.
        if (f_ >= 9.2233720368547758e18)
        {
            return std::numeric_limits<std::int64_t>::max();
        }
        return static_cast<std::int64_t>(f_);
    }
    return dv;
}

double ParseNode::Float(double dv) const
{
    if (IsFloat())
    {
        return f_;
    }
    if (IsInt())
    {
        return static_cast<double>(i_);
    }
    return dv;
}

bool ParseNode::Same(List a, List b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        const ParseNode& x = a[k];
        const ParseNode& y = b[k];
        // n_ is the text length or child count, so once it matches, the memcmp below stays within
        // both texts. An Int 1 and a Float 1.0 differ by token.
        if (x.token != y.token || x.n_ != y.n_)
        {
            return false;
        }
        if (x.IsText())
        {
            if (x.n_ > 0 && std::memcmp(x.s_, y.s_, x.n_) != 0)
            {
                return false;
            }
        }
        else if (x.IsList())
        {
            if (!Same(x.Children(), y.Children()))
            {
                return false;
            }
        }
        else if ((x.IsInt() || x.IsFloat()) && x.i_ != y.i_)
        {
            // Comparing bits makes 0.0 and -0.0 differ, while a NaN equals another with the same
            // bits.
            return false;  // a double's bits, through the union
        }
    }
    return true;
}

void ParseNode::IterateNameValues(
    List list, const std::function<void(std::string_view, const ParseNode&)>& handler)
{
    // Writing k + 1 < size rather than k < size - 1 keeps an empty list from wrapping around. The
    // step is one node, so a name that directly follows another name is both passed as a value and
    // handled as a name.
    for (std::size_t k = 0; k + 1 < list.size(); ++k)
    {
        if (list[k].token == ParseToken::Let)
        {
            handler(list[k].Text(), list[k + 1]);
        }
    }
}

void ParseNode::IterateArray(List list, ParseToken kind,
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
        // Elements of other kinds still advance the index: for 7, "a", 9 and kind Int the handler
        // sees indexes 0 and 2. Two commas in a row add no element.
        ++index;
    }
}

void ParseNode::IterateIntArray(List list, const std::function<void(int, std::int32_t)>& handler)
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
                         // Leaves just this element's callback; the walk goes on and later
                         // elements keep their indexes.
                         return;
                     }
                     handler(index, static_cast<std::int32_t>(v));
                 });
}

void ParseNode::IterateStringArray(List list,
                                   const std::function<void(int, std::string_view)>& handler)
{
    IterateArray(list, ParseToken::Str,
                 [&](int index, const ParseNode& node) { handler(index, node.Text()); });
}

void ParseNode::IterateObjectArray(List list, const std::function<void(int, List)>& handler)
{
    IterateArray(list, ParseToken::Brace,
                 [&](int index, const ParseNode& node) { handler(index, node.Children()); });
}

// Lays a list and everything below it out again in storage of its own: each list's nodes side
// by side, then the texts, all in one block.
class ParseTreeCopier
{
public:
    // Texts begin right after the last node slot, so `nodes` must be the full count from Measure;
    // a smaller one would let nodes overwrite texts.
    ParseTreeCopier(ParseNode* base, std::size_t nodes)
        : next_(base), text_(reinterpret_cast<char*>(base + nodes))
    {
    }

    // Only texts and child lists need places of their own; their texts are copied inline.
    ParseNode* Place(ParseList src)
    {
        ParseNode* const dst = next_;
        // The whole sibling run is claimed before any child is placed, which keeps each list
        // contiguous. For A, {C, D}, E the top level takes slots 0 to 2 and the children slots 3
        // and 4.
        next_ += src.size();
        ParseNode* const end = dst + src.size();
        const ParseNode* from = src.data();
        for (ParseNode* to = dst; to != end; ++to, ++from)
        {
            *to = *from;
            if (to->IsText())
            {
                CopyText(to->s_, to->n_);
                to->s_ = text_;
                text_ += to->n_;
            }
            else if (to->IsList())
            {
                // The node was just copied, so Children() still views the source list until this
                // assignment redirects it.
                to->kids_ = Place(to->Children());
            }
        }
        return dst;
    }

    // Adds to the counters without clearing them, so several lists can be summed for one block;
    // the caller starts them at zero.
    static void Measure(ParseList list, std::size_t& nodes, std::size_t& text)
    {
        nodes += list.size();
        for (const ParseNode& n : list)
        {
            if (n.IsText())
            {
                text += n.n_;
            }
            else if (n.IsList())
            {
                Measure(n.Children(), nodes, text);
            }
        }
    }

private:
    // Copied texts are mostly names and short words: a few whole-word moves (each reading and
    // writing only the text's own bytes) cost less than a call per text.
    void CopyText(const char* from, std::size_t n)
    {
        const auto move = [&](std::size_t at, auto word)
        {
            std::memcpy(&word, from + at, sizeof word);
            std::memcpy(text_ + at, &word, sizeof word);
        };
        if (n > 16)
        {
            std::memcpy(text_, from, n);
        }
        else if (n >= 8)
        {
            // The two moves overlap to cover lengths 8 to 16: for n = 11 they write bytes 0-7 and
            // 3-10. The 4-byte pair does the same for 4 to 7.
            move(0, std::uint64_t{});
            move(n - 8, std::uint64_t{});
        }
        else if (n >= 4)
        {
            move(0, std::uint32_t{});
            move(n - 4, std::uint32_t{});
        }
        else if (n > 0)
        {
            text_[0] = from[0];
            // First, middle and last cover one to three bytes: n = 2 writes bytes 0, 1, 1, and n =
            // 3 writes 0, 1, 2.
            text_[n / 2] = from[n / 2];
            text_[n - 1] = from[n - 1];
        }
    }

    ParseNode* next_;
    char* text_;
};

void ParseStorage::Free::operator()(void* p) const noexcept
{
    if (owned)
    {
        std::free(p);
    }
}

namespace
{
// Makes the one allocation of a shared storage `tail` bytes longer, and says where they start.
template <class T>
struct WithTail
{
    using value_type = T;

    WithTail(std::size_t bytes, void** start) : tail(bytes), at(start) {}
    template <class U>
    WithTail(const WithTail<U>& other) : tail(other.tail), at(other.at)  // NOLINT: rebinding
    {
    }

    T* allocate(std::size_t n)
    {
        constexpr std::size_t kAlign = alignof(ParseNode);
        // Rounds the head up so the nodes in the tail start aligned: with an alignment of 8, a
        // head of 100 bytes becomes 104.
        const std::size_t head = (n * sizeof(T) + kAlign - 1) / kAlign * kAlign;
        char* const block = static_cast<char*>(::operator new(head + tail));
        *at = block + head;
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }
    // Any copy may release another's block, since deallocate uses neither member.
    template <class U>
    bool operator==(const WithTail<U>&) const noexcept
    {
        return true;
    }

    std::size_t tail;
    // Points at the caller's local variable, so it may be written only while allocate_shared runs.
    void** at;
};

// One allocation for the storage, `nodes` copied nodes and `text` bytes of their strings.
std::shared_ptr<ParseStorage> AllocateCopy(std::size_t nodes, std::size_t text)
{
    void* tail = nullptr;
    auto storage = std::allocate_shared<ParseStorage>(
        WithTail<ParseStorage>(nodes * sizeof(ParseNode) + text, &tail));
    // The nodes lie inside the storage's own allocation, so the deleter must not free them. They
    // are raw room until Place writes them.
    storage->nodes = std::unique_ptr<ParseNode, ParseStorage::Free>(static_cast<ParseNode*>(tail),
                                                                     ParseStorage::Free{false});
    return storage;
}
}  // namespace

ParseTree::ParseTree(ParseList list)
{
    if (list.empty())
    {
        return;
    }
    std::size_t nodes = 0;
    std::size_t text = 0;
    ParseTreeCopier::Measure(list, nodes, text);
    auto storage = AllocateCopy(nodes, text);
    ParseTreeCopier copier(storage->nodes.get(), nodes);
    root_ = ParseList(copier.Place(list), list.size());
    storage_ = std::move(storage);
}

void ParseTreeArena::CopyAll(const std::vector<ParseList>& lists,
                             std::vector<std::shared_ptr<ParseTree>>& out)
{
    std::size_t nodes = 0;
    std::size_t text = 0;
    for (ParseList list : lists)
    {
        ParseTreeCopier::Measure(list, nodes, text);
    }
    // Rounded so that the next batch's nodes start aligned.
    constexpr std::size_t kAlign = alignof(ParseNode);
    // For 3 nodes and 5 text bytes, 53 is rounded up to 56.
    const std::size_t need = (nodes * sizeof(ParseNode) + text + kAlign - 1) / kAlign * kAlign;
    if (need > room_)
    {
        // The first block is exactly `need`, as placed_ is 0. Later ones match what was copied so
        // far, up to kMaxBlock, unless the batch needs more. The old block's leftover room is
        // given up, but trees made in it keep it alive.
        const std::size_t size = std::max(need, std::min(kMaxBlock, placed_));
        storage_ = AllocateCopy(0, size);
        free_ = reinterpret_cast<char*>(storage_->nodes.get());
        room_ = size;
    }
    // One batch's trees must fit in a single array, because the loop below never switches arrays.
    if (lists.size() > treeRoom_ - nextTree_)
    {
        treeRoom_ = std::max(lists.size(), std::min(kMaxTrees, treesMade_));
        trees_ = std::make_shared<ParseTree[]>(treeRoom_);
        nextTree_ = 0;
    }
    ParseTreeCopier copier(reinterpret_cast<ParseNode*>(free_), nodes);
    for (ParseList list : lists)
    {
        ParseTree& tree = trees_[nextTree_++];
        // An empty list still uses up a slot, holding an empty tree, so `out` stays in step with
        // `lists`.
        if (!list.empty())
        {
            tree = ParseTree(storage_, ParseList(copier.Place(list), list.size()));
        }
        // This pointer shares ownership of the whole array, so one kept tree keeps its neighbours,
        // and the blocks they hold, alive.
        out.emplace_back(trees_, &tree);
    }
    free_ += need;
    room_ -= need;
    placed_ += need;
    treesMade_ += lists.size();
}

ParseTree ParseTree::Part(ParseList part) const
{
    // Nothing is copied, so even a small part keeps the whole storage alive.
    return ParseTree(storage_, part);
}

ParseNodeCopy::ParseNodeCopy(const ParseNode& node) : ParseNode(node)
{
    if (node.IsText() || node.IsList())
    {
        held_ = ParseTree(ParseList(&node, 1));
        // Overwrites just the base part, replacing pointers into the source tree with ones into
        // held_. Numbers and plain tokens need no storage and skip this.
        static_cast<ParseNode&>(*this) = held_.front();
    }
}

}  // namespace Kv4
