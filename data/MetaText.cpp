/*
 * Holds one process-wide pair of text functions and forwards each lookup to it, falling back to a
 * marker when that function is empty. The two are tested separately, so one can be installed
 * without the other.
 */
#include "data/MetaText.h"

namespace Constants::MetaText
{
namespace
{
struct Source
{
    TextLookup lookup;
    TextFormatter formatter;
};

// Built on first use, so a call made during static initialisation still finds a valid, empty
// source.
Source& Current()
{
    static Source source;
    return source;
}
}  // namespace

void SetSource(TextLookup lookup, TextFormatter formatter)
{
    Current() = Source{std::move(lookup), std::move(formatter)};
}

std::string MissingVolume(std::string_view volume)
{
    return "#### MISSING VOLUME " + std::string(volume);
}

std::string GetText(std::string_view volume, std::string_view key)
{
    const Source& s = Current();
    return s.lookup ? s.lookup(volume, key) : MissingVolume(volume);
}

std::string FormatTextArgs(std::string_view volume, std::string_view key,
                           std::span<const Engine::FormatArg> args)
{
    const Source& s = Current();
    return s.formatter ? s.formatter(volume, key, args) : MissingVolume(volume);
}

}  // namespace Constants::MetaText
