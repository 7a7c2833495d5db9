#pragma once
// The system's one reader of structured text: a tokenizer for a lenient JSON-like grammar
// (brackets, closers, commas, strings, numbers, bare symbols, names) and the tree builder on
// top of it. Server replies, the resume save and every CSV table are read through it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/ParseNode.h"
#include "foundation/ParseValue.h"

namespace Kv4
{
class ParseCsv;
class ParseCsvModifier;

class Parse
{
public:
    // Longest text read; longer input is logged and read as empty text.
    static constexpr std::size_t kMaxTextBytes = 16u << 20;
    // Deepest nesting the tree builder follows; deeper text is logged and the tree ends there.
    static constexpr std::size_t kMaxDepth = 512;

    // Receives the scratch area that text tokens are written into and the read position.
    using ParseMethod = std::function<void(char* str, ParsePos& end)>;
    using ParseCsvMethod = std::function<void(ParseCsv& csv)>;
    using ParseCsvColumnAction = std::function<void(const std::string& column, ParseCsv& csv)>;

    // Calls `m` once with a scratch area and a read position at the start of `s` (the text
    // ends at its first NUL byte), then checks that neither was overrun. An exception thrown
    // by `m` reaches the caller after the buffers are released.
    static void Text(const std::string& s, const ParseMethod& m);

    // The tree of `s` read from byte offset `off`. Truncated or malformed text gives the nodes
    // read before the fault, with a logged error. The tree holds its own copy of the text.
    static ParseTree Tree(const std::string& s, std::int64_t off = 0);

    // Reads one token at `end` (text tokens into `str`), sets `pv`, advances `end`.
    static ParseToken Token(ParseValue& pv, char* str, ParsePos& end);
    // After an opener, skips every token up to and including its matching closer.
    static void SkipToken(ParseToken pt, char* str, ParsePos& end);
    // After a member token, skips the rest of the current level and its closer; answers the
    // number of tokens skipped (a nested level counts as one).
    static int SkipToEnd(ParseToken pt, char* str, ParsePos& end);

    // Reads the header row of CSV text `s`, then calls `method` once with the reader.
    static void CsvText(const std::string& s, ParseCsvModifier* modifier,
                        const ParseCsvMethod& method);
    // Reads the header row, then calls `action` once per header column in order.
    static void CsvText(const std::string& s, ParseCsvModifier* modifier,
                        const ParseCsvColumnAction& action);
};

}  // namespace Kv4
