#include "hud/HUDVanHealth.h"

#include <cmath>

#include "data/TextBible.h"
#include "frontend/TextHelper.h"
#include "hud/HudParts.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace FE
{
namespace
{
constexpr std::string_view kPartKeys[] = {"healthGroup", "healthBar", "hpText"};
}

HUDVanHealth::HUDVanHealth(const HUDVanHealth& other)
    : Engine::Component(other), damageTween(other.damageTween), paths_(other.paths_)
{
}

bool HUDVanHealth::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "shakeSeconds")
    {
        return Engine::PropertyText::ReadNonNegative(value, damageTween.duration);
    }
    return GameFlow::SetChildName(kPartKeys, paths_, key, value);
}

void HUDVanHealth::Awake()
{
    HudParts::FindPart(*this, paths_[0], healthGroup);
    HudParts::FindPart(*this, paths_[1], healthBar);
    HudParts::FindPart(*this, paths_[2], hpText);
}

void HUDVanHealth::OnDestroy()
{
    lastTweenSeq.Kill();
}

void HUDVanHealth::StartHP(int currentHealth, int maxHealth)
{
    lastHealth = currentHealth;
    Show(currentHealth, maxHealth);
}

void HUDVanHealth::UpdateHP(int currentHealth, int maxHealth)
{
    if (currentHealth == lastHealth)
    {
        return;
    }
    lastTweenSeq.Complete();
    lastTweenSeq = {};
    if (Engine::GameObject* group = healthGroup.get())
    {
        lastTweenSeq = damageTween.ApplySettings(
            Tween::DoShakeRotation(*group->transform(), damageTween.duration,
                                   glm::vec3(0.0f, 0.0f, kShakeDegrees), 10, 90, true));
    }
    Show(currentHealth, maxHealth);
    lastHealth = currentHealth;
}

void HUDVanHealth::Show(int currentHealth, int maxHealth)
{
    if (UI::Image* bar = healthBar.get())
    {
        const float f = maxHealth > 0 ? static_cast<float>(currentHealth) / maxHealth : 0.0f;
        bar->SetFillAmount(std::isfinite(f) ? f : 0.0f);
    }
    if (UI::Text* label = hpText.get())
    {
        if (TextBible::instance() != nullptr)
        {
            FE::TextHelper::FormatEndlessText(*label, kHealthKey, currentHealth);
        }
        else
        {
            label->SetText(std::to_string(currentHealth));
        }
    }
}

// ---- stars ---------------------------------------------------------------------------------

bool UIProgressStars::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "stars")
    {
        return false;
    }
    paths_ = std::string(value);
    return true;
}

void UIProgressStars::Awake()
{
    HudParts::FindParts(*this, paths_, stars);
    Reset();
}

void UIProgressStars::SetStars(int starCount)
{
    if (stars.size() != 3)
    {
        return;
    }
    for (std::size_t i = 0; i < 3; ++i)
    {
        HudParts::SetActive(stars[i].get(), starCount > static_cast<int>(i));
    }
}

void UIProgressStars::Reset()
{
    for (const auto& star : stars)
    {
        HudParts::SetActive(star.get(), false);
    }
}

int UIProgressStars::shownStars() const
{
    int n = 0;
    for (const auto& star : stars)
    {
        n += star && star->activeSelf() ? 1 : 0;
    }
    return n;
}

}  // namespace FE
