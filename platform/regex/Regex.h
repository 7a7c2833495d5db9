#pragma once
// Regular expressions over UTF-8 text (Perl-compatible syntax, Unicode white space and
// letters). Every match runs under a work, depth and memory limit and refuses over-long
// subjects, so hostile text can neither run for seconds nor exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Regex
{
struct Options
{
    bool caseInsensitive = false;
    // The pattern text is matched as plain characters, no syntax.
    bool literal = false;
    // Subjects longer than this many bytes are not matched at all.
    std::size_t maxSubjectLength = 1u << 20;
    // Backtracking steps, nested backtracking depth and the kibibytes of backtracking memory.
    std::uint32_t matchLimit = 1'000'000;
    std::uint32_t depthLimit = 10'000;
    std::uint32_t heapLimitKiB = 8192;
};

enum class Result : std::uint8_t
{
    Match,
    NoMatch,
    // An invalid pattern or UTF-8 subject, a subject over the length bound, or a limit reached.
    Failed,
};

class Pattern
{
public:
    explicit Pattern(std::string_view pattern, Options options = {});
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    bool valid() const;
    // Why the pattern did not compile; empty when it did.
    const std::string& error() const;

    // Whether the pattern matches somewhere in `subject` (anchors in the pattern still apply).
    Result Search(std::string_view subject) const;
    bool IsMatch(std::string_view subject) const { return Search(subject) == Result::Match; }

    // `subject` with every match replaced by `replacement` taken literally; nothing on Failed.
    std::optional<std::string> ReplaceAll(std::string_view subject,
                                          std::string_view replacement) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Regex
