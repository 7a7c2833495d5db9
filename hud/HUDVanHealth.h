#pragma once
// The health of what the player defends (the van, or the prey of the chase mode) over the HUD:
// a filled bar and a label that shake whenever the value changes. Beside it, `UIProgressStars`:
// the row of three stars that the current health would earn.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TweenDef.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tweens.h"

namespace Engine
{
class GameObject;
}
namespace UI
{
class Image;
class Text;
}  // namespace UI

namespace FE
{
class HUDVanHealth final : public Engine::Component
{
public:
    static constexpr std::string_view kHealthKey = "HUD_VAN_HEALTH";
    static constexpr float kShakeDegrees = 25.0f;

    HUDVanHealth() = default;
    HUDVanHealth(const HUDVanHealth& other);

    // Child paths "healthGroup", "healthBar", "hpText"; "shakeSeconds": the damage shake.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<Engine::GameObject> healthGroup;
    TweenDef damageTween{0.4f};
    Engine::Handle<UI::Image> healthBar;
    Engine::Handle<UI::Text> hpText;
    Tween::Handle lastTweenSeq;
    int lastHealth = 0;

    void StartHP(int currentHealth, int maxHealth);
    // Nothing for the value shown; any other value (a repair too) shakes the bar.
    void UpdateHP(int currentHealth, int maxHealth);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Show(int currentHealth, int maxHealth);

    std::array<std::string, 3> paths_;
};

// Three stars, switched on from the first as many as a count asks.
class UIProgressStars final : public Engine::Component
{
public:
    // "stars": the three star objects' child paths (";" between them).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    std::vector<Engine::Handle<Engine::GameObject>> stars;

    // At once: star 1 for a count above 0, star 2 from 2, star 3 from 3. A row of other than
    // three stars ignores it.
    void SetStars(int starCount);
    void Reset();
    int shownStars() const;

protected:
    void Awake() override;

private:
    std::string paths_;
};

}  // namespace FE
