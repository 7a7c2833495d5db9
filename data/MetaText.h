#pragma once
// How the meta-game definitions (store items, bundles, perks, price texts) reach localised
// text. The text service installs itself here when it starts; until then every lookup gives
// the service's missing-volume marker, so no definition ever shows an empty name.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/engine/Format.h"

namespace Constants::MetaText
{
// The text of `key` in `volume` (a marker text when missing).
using TextLookup = std::function<std::string(std::string_view volume, std::string_view key)>;
// The text of `key` in `volume` with its placeholders filled from `args`.
using TextFormatter = std::function<std::string(std::string_view volume, std::string_view key,
                                                std::span<const Engine::FormatArg> args)>;

// Installs the text service's lookups; empty functions restore the markers.
void SetSource(TextLookup lookup, TextFormatter formatter);

std::string GetText(std::string_view volume, std::string_view key);
std::string FormatTextArgs(std::string_view volume, std::string_view key,
                           std::span<const Engine::FormatArg> args);

template <class... Args>
std::string FormatText(std::string_view volume, std::string_view key, const Args&... args)
{
    const std::array<Engine::FormatArg, sizeof...(Args)> list{Engine::FormatArg(args)...};
    return FormatTextArgs(volume, key, list);
}

// A text of volume "general_text".
inline std::string GetGeneralText(std::string_view key)
{
    return GetText("general_text", key);
}

// The marker of a volume that is not loaded.
std::string MissingVolume(std::string_view volume);

}  // namespace Constants::MetaText
