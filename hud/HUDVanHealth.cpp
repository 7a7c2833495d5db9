/*
 * Draws the van's health and rows of three progress stars. Health is pushed in by callers: StartHP
 * sets the first value without a shake, UpdateHP shakes the group when the value differs, and both
 * draw through Show. A star row can be set at once with SetStars, or lit star by star through
 * ShowStars and RewardStars, which share one timed sequence. Each animated star's _isOn flag keeps
 * its entry effects from playing again until Hide clears it. Rows that don't hold exactly three
 * stars ignore these calls.
 */
#include "hud/HUDVanHealth.h"

#include <cmath>

#include "data/TextBible.h"
#include "frontend/TextHelper.h"
#include "frontend/UIAnimAttention.h"
#include "game/SceneChildren.h"
#include "hud/HudParts.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace FE
{
namespace
{
// Awake reads the paths by index, 0 for the group, 1 for the bar and 2 for the text, so the order
// here must match it.
constexpr std::string_view kPartKeys[] = {"healthGroup", "healthBar", "hpText"};
}

// The last health and the part handles aren't copied; a copy finds its own parts in Awake and
// needs its own StartHP.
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
    // Remembering the value here keeps the first UpdateHP with the same health from shaking.
    lastHealth = currentHealth;
    Show(currentHealth, maxHealth);
}

void HUDVanHealth::UpdateHP(int currentHealth, int maxHealth)
{
    // Any difference counts, so healing shakes the group as well as damage.
    if (currentHealth == lastHealth)
    {
        return;
    }
    // Completing the old shake brings the group back to rest before the next begins; otherwise the
    // new shake would start from a tilted angle. The handle is then cleared in case there is no
    // group to shake.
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
        // 30 of 120 gives 0.25. A maximum of zero or less gives an empty bar instead of a division
        // by zero.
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

namespace
{
// Star k (from 1) is on for a count of at least k.
bool StarOn(int starCount, std::size_t index)
{
    // The index counts from 0: a count of 2 turns on indices 0 and 1 and leaves 2 off. Counts
    // above three light the whole row, and negative ones light none.
    return starCount > static_cast<int>(index);
}
}  // namespace

bool UIProgressStars::StarDisplay::shown() const
{
    const UI::Image* image = star.get();
    return image != nullptr && image->gameObject()->activeSelf();
}

void UIProgressStars::StarDisplay::Show()
{
    // The flash belongs to the change from off to on, so a repeated Show just keeps the star
    // visible.
    if (!_isOn)
    {
        if (auto* flash = star_show.get())
        {
            flash->Play();
        }
        _isOn = true;
    }
    if (star)
    {
        HudParts::SetActive(star->gameObject(), true);
    }
}

void UIProgressStars::StarDisplay::Reward()
{
    // Shares _isOn with Show, so a star that was already shown gets no bounce, burst or flash when
    // it is rewarded.
    if (!_isOn)
    {
        if (auto* bounce = bounce_base.get())
        {
            bounce->Play();
        }
        if (auto* vfx = star_vfx.get())
        {
            vfx->Play();
        }
        if (auto* flash = star_reward.get())
        {
            flash->Play();
        }
        _isOn = true;
    }
    if (auto* vfx = star_vfx.get())
    {
        HudParts::SetActive(vfx->gameObject(), true);
    }
    if (star)
    {
        HudParts::SetActive(star->gameObject(), true);
    }
}

void UIProgressStars::StarDisplay::Hide()
{
    if (star)
    {
        HudParts::SetActive(star->gameObject(), false);
    }
    if (auto* vfx = star_vfx.get())
    {
        vfx->Stop();
        // Clear removes particles that Stop leaves alive, so none reappear when the effect is
        // switched on again.
        vfx->Clear();
        HudParts::SetActive(vfx->gameObject(), false);
    }
    if (auto* bounce = bounce_base.get())
    {
        bounce->Stop();
        // A bounce cut short could leave the star scaled or tilted, so both go back to rest; the
        // quaternion is the identity, with w first.
        bounce->transform()->SetLocalScale(glm::vec3(1.0f));
        bounce->transform()->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
    _isOn = false;
}

bool UIProgressStars::SetSceneProperty(std::string_view key, std::string_view value)
{
    const std::pair<std::string_view, float*> seconds[] = {
        {"displayGap", &display_gap}, {"rewardGap", &reward_gap}, {"startDelay", &start_delay}};
    for (const auto& [name, field] : seconds)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadNonNegative(value, *field);
        }
    }
    if (key != "stars")
    {
        return false;
    }
    // Just stores the list. Awake splits it, so the property has to be set before then.
    paths_ = std::string(value);
    return true;
}

void UIProgressStars::Awake()
{
    stars.clear();
    int id = 0;
    for (std::string_view path : GameFlow::SplitList(paths_))
    {
        StarDisplay display;
        display.id = id++;
        HudParts::FindPart(*this, path, display.star);
        // The bounce and the show flash sit on the star's own object, while the particles and
        // reward flash are on its children "Vfx" and "Reward".
        if (Engine::GameObject* o = GameFlow::ChildNamed(*this, std::string(path)))
        {
            display.bounce_base = o->GetComponent<Ostrel::UIAnim::UIAnimBounceWobble>();
            display.star_show = o->GetComponent<Ostrel::UIAnim::UIAnimFlash>();
        }
        HudParts::FindPart(*this, std::string(path) + "/Vfx", display.star_vfx);
        HudParts::FindPart(*this, std::string(path) + "/Reward", display.star_reward);
        // The entry is added even if parts weren't found, so a star's index still follows its
        // place in the list.
        stars.push_back(display);
    }
    Reset();
}

void UIProgressStars::OnDestroy()
{
    _seq.Kill();
}

void UIProgressStars::SetStars(int starCount)
{
    if (stars.size() != 3)
    {
        return;
    }
    for (std::size_t i = 0; i < 3; ++i)
    {
        stars[i].SetOn(StarOn(starCount, i));
    }
}

void UIProgressStars::ShowStars(int starCount)
{
    Sequence(starCount, display_gap, false);
}

void UIProgressStars::RewardStars(int starCount)
{
    Sequence(starCount, reward_gap, true);
}

void UIProgressStars::Sequence(int starCount, float gap, bool reward)
{
    // A count of zero or less returns before the kill, leaving the row and any running sequence as
    // they are.
    if (stars.size() != 3 || starCount <= 0)
    {
        return;
    }
    _seq.Kill();
    Tween::Sequence& seq = Tween::NewSequence();
    const Engine::Handle<UIProgressStars> self(this);
    for (std::size_t i = 0; i < 3 && StarOn(starCount, i); ++i)
    {
        // With a start delay of 0.5 and a gap of 0.2, three stars light at 0.5, 0.7 and 0.9
        // seconds.
        seq.AppendInterval(i == 0 ? start_delay : gap);
        seq.AppendCallback(
            [self, i, reward]
            {
                // The callback runs later, so it holds a handle instead of a raw pointer and does
                // nothing once the row is gone.
                if (UIProgressStars* row = self.get())
                {
                    reward ? row->stars[i].Reward() : row->stars[i].Show();
                }
            });
    }
    seq.SetTarget(this);
    _seq = seq;
}

void UIProgressStars::Reset()
{
    // The sequence is stopped first, or its remaining callbacks would light stars again after they
    // were hidden.
    _seq.Kill();
    for (StarDisplay& star : stars)
    {
        star.Hide();
    }
}

int UIProgressStars::shownStars() const
{
    int n = 0;
    for (const StarDisplay& star : stars)
    {
        // Counts what is switched on in the scene, not the _isOn flags, so stars still waiting in
        // a sequence aren't included.
        n += star.shown() ? 1 : 0;
    }
    return n;
}

bool UIProgressStarsMin::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "stars")
    {
        return false;
    }
    paths_ = std::string(value);
    return true;
}

void UIProgressStarsMin::Awake()
{
    HudParts::FindParts(*this, paths_, stars);
    Reset();
}

void UIProgressStarsMin::SetStars(int starCount)
{
    if (stars.size() != 3)
    {
        return;
    }
    for (std::size_t i = 0; i < 3; ++i)
    {
        // This row has no effects or timing: a count of 1 shows the first star and hides the other
        // two at once.
        HudParts::SetActive(stars[i].get(), StarOn(starCount, i));
    }
}

}  // namespace FE
