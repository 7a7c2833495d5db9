#pragma once
// The menus' popup of a rifle's stats: name, description, icon, and damage, clip, reload time,
// fire rate, aim time and critical damage and chance with the player's own perk bonuses.
// Scene properties name its parts by child path: rifleName, rifleDescription, rifleDamage,
// rifleClipSize, rifleReloadTime, rifleFireRate, rifleAimTime, rifleCritDamage,
// rifleCritChance (labels) and rifleIcon (an image).

#include <array>
#include <string>
#include <string_view>

#include "game/Rifle.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace UI
{
class Text;
class Image;
}  // namespace UI

class RifleInfoPopup : public Engine::Component
{
public:
    RifleInfoPopup() = default;
    RifleInfoPopup(const RifleInfoPopup&) = default;

    Engine::Handle<UI::Text> rifleName, rifleDescription, rifleDamage, rifleClipSize,
        rifleReloadTime, rifleFireRate, rifleAimTime, rifleCritDamage, rifleCritChance;
    Engine::Handle<UI::Image> rifleIcon;

    // Fills the popup; a missing label is skipped. The icon stays hidden until its sprite is
    // found.
    void Configure(const Rifle& rifle);

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::array<std::string, 10> partNames_;
};
