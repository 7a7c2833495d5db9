#pragma once
// Named sprites that ship with the menu, gathered in banks: a bank lists sprite references,
// each naming one sprite, and indexes them by name on first use. Banks are read from
// "data/<name>.bank" files (see SpriteBank::Load).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/ui/Graphic.h"

namespace FE
{
class SpriteReference final : public Engine::Object
{
public:
    SpriteReference(std::string name, UI::Sprite* sprite) : name_(std::move(name)), _sprite(sprite)
    {
    }
    const std::string& name() const override { return name_; }
    UI::Sprite* sprite() const { return _sprite.get(); }

private:
    std::string name_;
    Engine::Handle<UI::Sprite> _sprite;
};

class SpriteBank final : public Engine::Object
{
public:
    explicit SpriteBank(std::string name) : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }

    // Folders the sprites came from; a note for content authors, not read.
    std::vector<std::string> _directories;
    std::vector<Engine::Handle<SpriteReference>> _sprites;

    bool initialised() const { return _lookups.has_value(); }
    // Indexes the references by name in array order; a second reference of a name is a data
    // error (logged) and is left out.
    void Initialise();
    // Initialises when needed; null when the bank has no sprite of that name.
    UI::Sprite* FindSprite(std::string_view name);
    // Without initialising; null when not initialised or not found.
    UI::Sprite* FindIndexed(std::string_view name) const;

    // The bank of "data/<name>.bank", read once and kept with the assets; null (logged) when
    // the file is missing. Lines: "directory <folder>" and "sprite <name> <image file>", '#' comments.
    // A line that cannot be read, or a sprite whose image cannot be loaded, is reported with
    // the file and line and left out.
    static SpriteBank* Load(std::string_view name);

private:
    std::string name_;
    std::optional<std::map<std::string, Engine::Handle<UI::Sprite>, std::less<>>> _lookups;
};
}  // namespace FE
