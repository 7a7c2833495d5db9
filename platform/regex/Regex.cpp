/*
 * Wraps the 8-bit PCRE2 library: the constructor compiles a pattern once, and Search and
 * ReplaceAll then run it as often as wanted. A bad pattern does not throw; its failure text stays
 * in Impl, and both calls report failure because Accepts refuses a pattern without compiled code.
 * The match context made beside the code carries the work, depth and heap limits into both calls.
 */
#include "platform/regex/Regex.h"

// Must come before pcre2.h, which uses it to map generic names such as pcre2_compile to their
// 8-bit versions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace Regex
{
namespace
{
std::string ErrorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    // n is the message's length without its terminator, or negative when PCRE2 has no text for the
    // code.
    return n > 0 ? std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n))
                 : "regular expression error " + std::to_string(code);
}
}  // namespace

struct Pattern::Impl
{
    Options options;
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    std::string error;

    ~Impl()
    {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }

    bool Accepts(std::string_view subject) const
    {
        return code != nullptr && context != nullptr && subject.size() <= options.maxSubjectLength;
    }
};

Pattern::Pattern(std::string_view pattern, Options options) : impl_(std::make_unique<Impl>())
{
    impl_->options = options;
    // Literal patterns take no Unicode property option; their caseless matching of letters
    // beyond ASCII still follows the Unicode case rules in UTF mode.
    std::uint32_t flags = PCRE2_UTF | (options.literal ? 0u : PCRE2_UCP);
    if (options.caseInsensitive)
    {
        flags |= PCRE2_CASELESS;
    }
    if (options.literal)
    {
        flags |= PCRE2_LITERAL;
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                &errorCode, &errorOffset, nullptr);
    if (impl_->code == nullptr)
    {
        impl_->error = ErrorText(errorCode) + " at offset " + std::to_string(errorOffset);
        return;
    }
    impl_->context = pcre2_match_context_create(nullptr);
    if (impl_->context == nullptr)
    {
        impl_->error = "out of memory";
        return;
    }
    pcre2_set_match_limit(impl_->context, options.matchLimit);
    pcre2_set_depth_limit(impl_->context, options.depthLimit);
    pcre2_set_heap_limit(impl_->context, options.heapLimitKiB);
}

// Defaulted here and not in the header, because unique_ptr can destroy Impl only where the type is
// complete.
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

bool Pattern::valid() const
{
    // A moved-from pattern holds no Impl, so the pointer is tested first.
    return impl_ && impl_->code != nullptr && impl_->context != nullptr;
}

const std::string& Pattern::error() const
{
    static const std::string moved = "moved-from pattern";
    return impl_ ? impl_->error : moved;
}

Result Pattern::Search(std::string_view subject) const
{
    if (!impl_ || !impl_->Accepts(subject))
    {
        return Result::Failed;
    }
    // One offset pair is enough, as only yes or no is wanted. A pattern with groups then makes
    // pcre2_match return 0, which still counts as a match below.
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    if (data == nullptr)
    {
        return Result::Failed;
    }
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), 0, 0, data, impl_->context);
    pcre2_match_data_free(data);
    if (rc >= 0)
    {
        return Result::Match;
    }
    return rc == PCRE2_ERROR_NOMATCH ? Result::NoMatch : Result::Failed;
}

std::optional<std::string> Pattern::ReplaceAll(std::string_view subject,
                                               std::string_view replacement) const
{
    if (!impl_ || !impl_->Accepts(subject))
    {
        return std::nullopt;
    }
    const std::uint32_t flags =
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
    // Guesses room for one replacement plus the terminator. Replacing each a of "aaa" with "bb"
    // starts with 6 bytes but needs 7, so the second try does the work.
    std::string out(subject.size() + replacement.size() + 1, '\0');
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        PCRE2_SIZE length = out.size();
        const int rc = pcre2_substitute(
            impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, flags,
            nullptr, impl_->context, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
            replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc >= 0)
        {
            // On success length no longer counts the terminator, so this trims to the text alone.
            out.resize(length);
            return out;
        }
        if (rc != PCRE2_ERROR_NOMEMORY)
        {
            return std::nullopt;
        }
        // The first try reported the length the result needs (with its terminator).
        out.assign(length, '\0');
    }
    return std::nullopt;
}

}  // namespace Regex
