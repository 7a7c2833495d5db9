// libFuzzer target for the tokenizer and the tree builder: every server reply goes through
// them. Build by hand, e.g.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I.. parse_fuzz.cpp \
//     ../foundation/Parse*.cpp ../foundation/Json.cpp ../foundation/Debug.cpp \
//     ../platform/engine/{Console,Format,NumberText}.cpp -o parse_fuzz

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Json.h"
#include "foundation/Parse.h"
#include "platform/engine/Console.h"

namespace
{
std::size_t CountNodes(const Kv4::ParseNode::List& list)
{
    std::size_t n = list.size();
    for (const auto& node : list)
    {
        n += CountNodes(node.Children());
    }
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Engine::Console::SetQuiet(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The tree from the start and from an offset taken from the input.
    const auto tree = Kv4::Parse::Tree(text);
    (void)CountNodes(tree);
    // A copy in storage of its own holds the same values, and outlives the tree it came from.
    if (!tree.empty())
    {
        const Kv4::ParseNodeCopy first = tree.front();
        const Kv4::ParseTree copy(tree.List());
        if (!Kv4::ParseNode::Same(copy, tree) || CountNodes(copy) != CountNodes(tree) ||
            !Kv4::ParseNode::Same(Kv4::ParseList(&first, 1), Kv4::ParseList(&tree.front(), 1)))
        {
            __builtin_trap();
        }
    }
    if (size > 0)
    {
        (void)Kv4::Parse::Tree(text, data[0] % (size + 2));
    }

    // The token walk of the reply-header reader, with skips and every value conversion.
    Kv4::Parse::Text(text,
                     [](char* str, Kv4::ParsePos& end)
                     {
                         Kv4::ParseValue pv;
                         for (int loops = 0; loops < 10000; ++loops)
                         {
                             const Kv4::ParseToken t = Kv4::Parse::Token(pv, str, end);
                             if (t == Kv4::ParseToken::Stop)
                             {
                                 break;
                             }
                             (void)pv.ToString(t, {});
                             (void)pv.ToLong(t, 0);
                             (void)pv.ToInt(t, 0);
                             (void)pv.ToDouble(t, 0);
                             (void)pv.ToBool(t, false);
                             (void)(pv + t == "payload");
                             if (loops % 3 == 0)
                             {
                                 Kv4::Parse::SkipToken(t, str, end);
                             }
                             else if (loops % 7 == 0)
                             {
                                 (void)Kv4::Parse::SkipToEnd(t, str, end);
                             }
                         }
                     });

    // What the reader yields, written again, must be readable.
    Kv4::Json j;
    (void)Kv4::Json::Escape(text);
    j.BeginArray().Value(text).EndArray();
    (void)Kv4::Parse::Tree(j.ToString());
    return 0;
}
