/*
 * Reads a bank's text file line by line into sprite references and answers lookups by sprite name.
 * Load keeps each bank it has read in a static map, so later loads of that name return the same
 * object. The name index is separate from the list and is built by the first FindSprite, whereas
 * FindIndexed only reads an index that already exists.
 */
#include "frontend/SpriteBank.h"

#include <memory>
#include <sstream>

#include "foundation/Debug.h"
#include "platform/engine/Resources.h"

namespace FE
{
void SpriteBank::Initialise()
{
    if (initialised())
    {
        return;
    }
    // The index exists from here on, even for an empty bank, so a reference added to _sprites
    // afterwards is not found by name.
    _lookups.emplace();
    for (const auto& reference : _sprites)
    {
        if (!reference)
        {
            continue;
        }
        // A map's emplace never overwrites, so the first reference of a name wins and a repeat
        // only logs.
        if (!_lookups->emplace(reference->name(), reference->sprite()).second)
        {
            Kv4::Debug::LogErrorf("Sprite bank {0}: the sprite {1} is listed twice", name_,
                                  reference->name());
        }
    }
}

UI::Sprite* SpriteBank::FindSprite(std::string_view name)
{
    Initialise();
    return FindIndexed(name);
}

UI::Sprite* SpriteBank::FindIndexed(std::string_view name) const
{
    if (!_lookups)
    {
        return nullptr;
    }
    const auto it = _lookups->find(name);
    return it != _lookups->end() ? it->second.get() : nullptr;
}

SpriteBank* SpriteBank::Load(std::string_view name)
{
    // Each load of the menu scene names its banks again: they are read once.
    static std::map<std::string, Engine::Handle<SpriteBank>, std::less<>> loaded;
    // A stored handle that has gone empty counts as not loaded, and the file is read again. A
    // missing file is never stored, so the next call tries it again.
    if (const auto it = loaded.find(name); it != loaded.end() && it->second)
    {
        return it->second.get();
    }
    const std::string file = "data/" + std::string(name) + ".bank";
    const std::optional<std::string> text = Engine::Resources::LoadText(file);
    if (!text)
    {
        Kv4::Debug::LogErrorf("Sprite bank {0}: no file {1}", std::string(name), file);
        return nullptr;
    }
    auto bank = std::make_unique<SpriteBank>(std::string(name));
    std::istringstream lines(*text);
    std::string line;
    // Blank and comment lines are counted too, so the logged number matches the line in the file.
    for (int number = 1; std::getline(lines, line); ++number)
    {
        std::istringstream words(line);
        std::string kind, first, second, extra;
        // Words that are absent stay empty, and extra catches one too many: "sprite a b c" fills
        // it and is reported as unreadable. Names and paths therefore cannot contain spaces.
        words >> kind >> first >> second >> extra;
        if (kind.empty() || kind[0] == '#')
        {
            continue;
        }
        if (kind == "directory" && !first.empty() && second.empty())
        {
            bank->_directories.push_back(first);
        }
        else if (kind == "sprite" && !second.empty() && extra.empty())
        {
            if (UI::Sprite* sprite = UI::Sprite::LoadImage(first, second))
            {
                bank->_sprites.emplace_back(static_cast<SpriteReference*>(
                    Engine::Resources::Keep(std::make_unique<SpriteReference>(first, sprite))));
            }
            else
            {
                Kv4::Debug::LogErrorf("{0} line {1}: the sprite {2} is left out", file, number,
                                      first);
            }
        }
        else
        {
            Kv4::Debug::LogErrorf("{0} line {1}: cannot read \"{2}\"", file, number, line);
        }
    }
    auto* kept = static_cast<SpriteBank*>(Engine::Resources::Keep(std::move(bank)));
    loaded[std::string(name)] = kept;
    return kept;
}
}  // namespace FE
