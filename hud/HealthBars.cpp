/*
 * Runs two kinds of health bar. The common bar keeps a goal that UpdateView sets and LateUpdate
 * eases toward, in width and colour. The world bar reads its pawn's health afresh in Update, while
 * OnPawnHealthChange makes it opaque and starts the countdown that Update then runs into the fade.
 * In both, SetSceneProperty stores settings and child paths and Awake turns the paths into
 * handles, so properties must be set before Awake. Missing images are passed over.
 */
#include "hud/HealthBars.h"

#include <algorithm>
#include <cmath>

#include "effects/ParticleTrigger.h"
#include "game/DamageDescriptor.h"
#include "game/Follow.h"
#include "game/Pawn.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace FE
{
namespace
{
using Engine::PropertyText::ReadFlag;
using Engine::PropertyText::ReadNonNegative;

// Awake asks for its parts by these same names, so a new part goes both here and there.
constexpr std::string_view kGlobalKeys[] = {"canvasGroup", "bar"};
constexpr std::string_view kWorldKeys[] = {"fader", "fill", "fill_mask", "fill_background",
                                           "flash"};

float Clamp01(float v)
{
    // The finite test comes first because std::clamp hands a NaN straight back. An infinite value
    // gives 0 too, not 1.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// A number setting among `fields`; false when `key` names none of them.
bool ReadSetting(std::string_view key, std::string_view value,
                 std::initializer_list<std::pair<std::string_view, float*>> fields, bool& ok)
{
    for (const auto& [name, field] : fields)
    {
        if (key == name)
        {
            // A known key counts as handled even when its number is refused; `ok` carries that
            // result, so the caller doesn't go on to try the key as a path.
            ok = ReadNonNegative(value, *field);
            return true;
        }
    }
    return false;
}
}  // namespace

// ---- common bar ----------------------------------------------------------------------------

GlobalHealthBar::GlobalHealthBar(const GlobalHealthBar& other)
    : Engine::Component(other),
      gradient(other.gradient),
      smooth(other.smooth),
      normalizedThreshold(other.normalizedThreshold),
      paths_(other.paths_)
{
}

bool GlobalHealthBar::SetSceneProperty(std::string_view key, std::string_view value)
{
    bool ok = false;
    if (ReadSetting(key, value, {{"smooth", &smooth}, {"normalizedThreshold", &normalizedThreshold}},
                    ok))
    {
        return ok;
    }
    if (key == "gradient")
    {
        return HudParts::ReadGradient(value, gradient);
    }
    return paths_.Keep(kGlobalKeys, key, value);
}

void GlobalHealthBar::Awake()
{
    canvasGroup = gameObject()->GetComponent<UI::CanvasGroup>();
    paths_.Find(*this, "canvasGroup", canvasGroup);
    paths_.Find(*this, "bar", bar);
}

void GlobalHealthBar::Start()
{
    // Goal and shown width both begin full, replacing whatever was set before Start.
    n = 1;
    SetBarWidthNormalized(1);
}

void GlobalHealthBar::SetBarWidthNormalized(float fraction)
{
    cachedBarWidthNormalized = fraction;
    if (UI::Image* image = bar.get())
    {
        image->SetFillAmount(fraction);
    }
}

void GlobalHealthBar::UpdateView(float amount, bool instant)
{
    // Without `instant` just the goal changes here, and LateUpdate moves the bar toward it over
    // the next frames.
    n = Clamp01(amount);
    if (instant)
    {
        SetBarWidthNormalized(n);
        if (UI::Image* image = bar.get())
        {
            image->SetColor(gradient.Evaluate(n));
        }
    }
}

void GlobalHealthBar::LateUpdate()
{
    // Easing by a share of the gap would never quite arrive, so a small gap is closed in one step.
    // With a threshold of 0.01, a bar at 0.508 and a goal of 0.5 are 0.008 apart, and the bar
    // jumps to 0.5.
    if (std::abs(cachedBarWidthNormalized - n) <= normalizedThreshold)
    {
        SetBarWidthNormalized(n);  // the colour stays where the easing left it
        return;
    }
    // The share of the gap closed this frame: 0.02 s at a smooth of 5 gives 0.1, taking the bar
    // from 1.0 to 0.95 for a goal of 0.5. The clamp stops a long frame from overshooting.
    const float t = Clamp01(Engine::Time::deltaTime() * smooth);
    SetBarWidthNormalized(glm::mix(cachedBarWidthNormalized, n, t));
    if (UI::Image* image = bar.get())
    {
        image->SetColor(glm::mix(image->color(), gradient.Evaluate(n), t));
    }
}

// ---- world bar -----------------------------------------------------------------------------

HealthBar::HealthBar(const HealthBar& other)
    : Engine::Component(other),
      bar_color(other.bar_color),
      min_fill(other.min_fill),
      fade_when_inactive(other.fade_when_inactive),
      visible_time(other.visible_time),
      fade_time(other.fade_time),
      do_flash(other.do_flash),
      paths_(other.paths_)
{
}

bool HealthBar::SetSceneProperty(std::string_view key, std::string_view value)
{
    bool ok = false;
    if (ReadSetting(key, value,
                    {{"min_fill", &min_fill}, {"visible_time", &visible_time},
                     {"fade_time", &fade_time}},
                    ok))
    {
        return ok;
    }
    if (key == "fade_when_inactive" || key == "do_flash")
    {
        return ReadFlag(value, key == "do_flash" ? do_flash : fade_when_inactive);
    }
    if (key == "bar_color")
    {
        return HudParts::ReadGradient(value, bar_color);
    }
    return paths_.Keep(kWorldKeys, key, value);
}

void HealthBar::Awake()
{
    follow = gameObject()->GetComponent<GameFlow::Follow>();
    fader = gameObject()->GetComponent<UI::CanvasGroup>();
    paths_.Find(*this, "fader", fader);
    paths_.Find(*this, "fill", fill);
    paths_.Find(*this, "fill_mask", fill_mask);
    paths_.Find(*this, "fill_background", fill_background);
    paths_.Find(*this, "flash", flash);
    for (const auto* image : {&fill, &fill_background})
    {
        if (UI::Image* i = image->get())
        {
            i->SetColor(bar_color.Evaluate(1));
        }
    }
    // Must follow the search for `flash`: without a trigger the setting is turned off for good.
    do_flash = do_flash && flash;
}

void HealthBar::Configure(const InstantiationData& data)
{
    const auto* pawn = data.GetAs<Engine::Handle<Pawn>>(InstantiationDataType::Pawn, true);
    // A spawn without a pawn leaves the target empty, and the next Update despawns the bar.
    target = pawn != nullptr ? *pawn : Engine::Handle<Pawn>();
    _showCounter = 0;
    _fadeCounter = 0;
    // The bar stays invisible until the first health change, even when fading is off.
    SetAlpha(0);
    if (Pawn* p = target.get(); p != nullptr && follow)
    {
        follow->SetTarget(p->GetHealthBarFollowTransform());
    }
}

float HealthBar::Fraction() const
{
    const Pawn* p = target.get();
    // The cast avoids whole-number division, and the maxHealth test avoids dividing by zero.
    const float h = p != nullptr && p->maxHealth > 0
                        ? static_cast<float>(p->health) / static_cast<float>(p->maxHealth)
                        : 0.0f;
    // Low health still shows a sliver: 5 of 100 is 0.05, raised to a min_fill of 0.15. No pawn
    // gives the same 0.15. std::clamp needs min_fill to be at most 1.
    return std::clamp(std::isfinite(h) ? h : 0.0f, min_fill, 1.0f);
}

void HealthBar::SetAlpha(float alpha)
{
    if (UI::CanvasGroup* group = fader.get())
    {
        group->alpha = alpha;
    }
}

void HealthBar::Update()
{
    if (!target)
    {
        PrefabSpawner::Despawn(gameObject());
        return;
    }
    const float h = Fraction();
    if (UI::Image* mask = fill_mask.get())
    {
        mask->SetFillAmount(h);
    }
    for (const auto* image : {&fill, &fill_background})
    {
        if (UI::Image* i = image->get())
        {
            i->SetColor(bar_color.Evaluate(h));
        }
    }
    if (!fade_when_inactive)
    {
        // With fading off the alpha is left alone, so the bar stays visible after its first
        // change.
        return;
    }
    const float dt = Engine::Time::deltaTime();
    // One phase runs per frame: showing, then fading, then hidden. With a fade_time of 0.2, a
    // counter at 0.05 gives alpha 0.25. A new change during the fade sets _showCounter again,
    // which takes precedence, and the fade later restarts from its full length.
    if (_showCounter > 0)
    {
        _showCounter -= dt;
        if (_showCounter <= 0)
        {
            _fadeCounter = fade_time;
        }
    }
    else if (_fadeCounter > 0)
    {
        _fadeCounter -= dt;
        SetAlpha(fade_time > 0 ? Clamp01(_fadeCounter / fade_time) : 0.0f);
    }
    else
    {
        SetAlpha(0);
    }
}

void HealthBar::OnPawnHealthChange(const HealthChangeDescriptor& change)
{
    (void)change;
    SetAlpha(1);
    if (do_flash)
    {
        if (ParticleTrigger* trigger = flash.get())
        {
            // The colour comes from the pawn's health at the time of this call, not from `change`.
            trigger->Play(bar_color.Evaluate(Fraction()));
        }
    }
    if (fade_when_inactive)
    {
        _showCounter = visible_time;
    }
}

void RegisterHealthBarTypes()
{
    Engine::ComponentTypes::Register<GlobalHealthBar>("GlobalHealthBar");
    Engine::ComponentTypes::Register<HealthBar>("HealthBar");
}

}  // namespace FE
