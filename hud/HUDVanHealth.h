#pragma once
// The health of what the player defends (the van, or the prey of the chase mode) over the HUD:
// a filled bar and a label that shake whenever the value changes. Beside it the rows of stars
// that the current health would earn and that the result screens show.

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
namespace Ostrel::UIAnim
{
class UIAnimBounceWobble;
class UIAnimFlash;
}  // namespace Ostrel::UIAnim
namespace Particles
{
class ParticleSystem;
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

// A row of three stars: set at once (the HUD's stars for the health as it stands), or shown or
// rewarded one after the other (the result screens). A row of other than three stars ignores
// every request.
class UIProgressStars final : public Engine::Component
{
public:
    // One star: its image's object, and the optional parts on it: a particle burst ("Vfx"
    // child), a bounce, the show flash and the reward flash ("Reward" child).
    struct StarDisplay
    {
        int id = 0;
        Engine::Handle<UI::Image> star;
        Engine::Handle<Particles::ParticleSystem> star_vfx;
        Engine::Handle<Ostrel::UIAnim::UIAnimBounceWobble> bounce_base;
        Engine::Handle<Ostrel::UIAnim::UIAnimFlash> star_show;
        Engine::Handle<Ostrel::UIAnim::UIAnimFlash> star_reward;
        bool _isOn = false;

        void Show();
        void Reward();
        void Hide();
        void SetOn(bool on) { on ? Show() : Hide(); }
        bool shown() const;
    };

    // "stars": the star objects' child paths (";" between them); "displayGap", "rewardGap",
    // "startDelay": seconds.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    std::vector<StarDisplay> stars;
    float display_gap = 0.1f;
    float reward_gap = 0.3f;
    float start_delay = 0.2f;

    // At once: star 1 for a count above 0, star 2 from 2, star 3 from 3.
    void SetStars(int starCount);
    // One by one after the start delay, with the display or the reward gap between them.
    void ShowStars(int starCount);
    void RewardStars(int starCount);
    void Reset();
    int shownStars() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Sequence(int starCount, float gap, bool reward);

    Tween::Handle _seq;
    std::string paths_;
};

// The small row of three star objects (the chapter list): every request applies at once.
class UIProgressStarsMin final : public Engine::Component
{
public:
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    std::vector<Engine::Handle<Engine::GameObject>> stars;

    void SetStars(int starCount);
    void ShowStars(int starCount) { SetStars(starCount); }
    void RewardStars(int starCount) { SetStars(starCount); }
    void Reset() { SetStars(0); }

protected:
    void Awake() override;

private:
    std::string paths_;
};

}  // namespace FE
