#pragma once
// Health bars beside the van's: the common bar of a group of enemies that share one pool,
// eased toward its value, and the small bar over a damaged actor in the world, shown for a
// while after each change and faded out.

#include <string>
#include <string_view>

#include "game/InstantiationData.h"
#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Gradient.h"

class Pawn;
struct HealthChangeDescriptor;
namespace GameFlow
{
class Follow;
}
namespace UI
{
class CanvasGroup;
class Image;
}  // namespace UI
class ParticleTrigger;

namespace FE
{
class GlobalHealthBar final : public Engine::Component
{
public:
    GlobalHealthBar() = default;
    GlobalHealthBar(const GlobalHealthBar& other);

    // Child paths "canvasGroup" (the object itself when empty), "bar"; "gradient"
    // ("from/to" colours); "smooth"; "normalizedThreshold".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::CanvasGroup> canvasGroup;
    Engine::Handle<UI::Image> bar;
    UI::Gradient gradient{UI::Color(0.9f, 0.1f, 0.1f, 1.0f), UI::Color(0.1f, 0.9f, 0.1f, 1.0f)};
    float smooth = 1;
    float normalizedThreshold = 0.01f;
    // The fraction the bar moves toward.
    float n = 1;

    float barWidthNormalized() const { return cachedBarWidthNormalized; }
    void SetBarWidthNormalized(float fraction);
    // `amount` clamped to 0..1; `instant` shows it (and its colour) at once.
    void UpdateView(float amount, bool instant);

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    float cachedBarWidthNormalized = 1;
    HudParts::PartPaths paths_;
};

// The world bar of one pawn, spawned from the level's template for its bar type.
class HealthBar final : public Engine::Component, public ISpawnable
{
public:
    HealthBar() = default;
    HealthBar(const HealthBar& other);

    // Child paths "fader" (the object itself when empty), "fill", "fill_mask",
    // "fill_background", "flash"; "bar_color" ("from/to"); "min_fill", "visible_time",
    // "fade_time", "fade_when_inactive", "do_flash".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<Pawn> target;
    Engine::Handle<GameFlow::Follow> follow;
    UI::Gradient bar_color{UI::Color(0.9f, 0.1f, 0.1f, 1.0f), UI::Color(0.1f, 0.9f, 0.1f, 1.0f)};
    float min_fill = 0.15f;
    bool fade_when_inactive = true;
    float visible_time = 2;
    float fade_time = 0.2f;
    bool do_flash = false;
    Engine::Handle<ParticleTrigger> flash;
    Engine::Handle<UI::CanvasGroup> fader;
    Engine::Handle<UI::Image> fill, fill_mask, fill_background;
    float _showCounter = 0;
    float _fadeCounter = 0;

    void Configure(const InstantiationData& data) override;
    void OnPawnHealthChange(const HealthChangeDescriptor& change);

protected:
    void Awake() override;
    void Update() override;

private:
    float Fraction() const;
    void SetAlpha(float alpha);

    HudParts::PartPaths paths_;
};

// The bars' component types, by the names the level asset set's templates use.
void RegisterHealthBarTypes();

}  // namespace FE
