/*
 * Watches the sniper's reload and rage states and animates the reticle when either one flips.
 * Update compares each state with its remembered flag and calls ShowReload or ShowRage once per
 * change, so tweens aren't restarted on every frame. Each animated part has its own tween handle,
 * which lets reload and rage effects overlap without stopping one another. Start puts the rifle
 * graphic at its idle place before the first slide.
 */
#include "hud/HUDReticle.h"

#include <algorithm>

#include "hud/HudHooks.h"
#include "hud/HudParts.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UITweens.h"

namespace FE
{
namespace
{
constexpr std::string_view kPartKeys[] = {
    "reloadGroup", "framesGroup", "rageRing", "rifle", "rifleIdle", "rifleReloading",
};

// The running tween is finished at its end before the next takes its place.
void Replace(Tween::Handle& running, Tween::Handle next)
{
    running.Kill(true);
    running = next;
}
}  // namespace

// Carries over colours, tween settings and paths. Part handles, running tweens and the remembered
// flags stay at their defaults, so that a copy finds and animates its own children.
HUDReticle::HUDReticle(const HUDReticle& other)
    : Engine::Component(other),
      rageDefaultColor(other.rageDefaultColor),
      rageColor(other.rageColor),
      reloadTween(other.reloadTween),
      framesTween(other.framesTween),
      rageTween(other.rageTween),
      rifleTween(other.rifleTween),
      paths_(other.paths_)
{
}

bool HUDReticle::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (paths_.Keep(kPartKeys, key, value))
    {
        return true;
    }
    if (key == "rageDefaultColor" || key == "rageColor")
    {
        return Engine::PropertyText::ReadVector4(value,
                                                 key == "rageColor" ? rageColor : rageDefaultColor);
    }
    // Each key writes straight into the duration of one tween definition; the other settings of
    // that definition stay as they are.
    const std::pair<std::string_view, float*> seconds[] = {
        {"reloadSeconds", &reloadTween.duration},
        {"framesSeconds", &framesTween.duration},
        {"rageSeconds", &rageTween.duration},
        {"rifleSeconds", &rifleTween.duration},
    };
    for (const auto& [name, field] : seconds)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadNonNegative(value, *field);
        }
    }
    return false;
}

void HUDReticle::Awake()
{
    paths_.Find(*this, "reloadGroup", reloadGroup);
    paths_.Find(*this, "framesGroup", framesGroup);
    paths_.Find(*this, "rageRing", rageRing);
    paths_.Find(*this, "rifle", rifle);
    paths_.Find(*this, "rifleIdle", rifleIdle);
    paths_.Find(*this, "rifleReloading", rifleReloading);
}

void HUDReticle::OnEnable()
{
    // Begins with the ring hidden and no pulse running.
    ShowRage(false);
}

void HUDReticle::Start()
{
    if (rifle && rifleIdle)
    {
        Engine::Transform* t = rifle->transform();
        const Engine::Transform* idle = rifleIdle->transform();
        // The slide in ShowReload changes position alone, so rotation and scale are matched to the
        // idle marker here.
        t->SetLocalPosition(idle->localPosition());
        t->SetLocalRotation(idle->localRotation());
        t->SetLocalScale(idle->localScale());
    }
}

void HUDReticle::OnDestroy()
{
    // The rage pulse loops without end and would otherwise go on after this component is gone.
    for (Tween::Handle* h : {&reloadAnim, &framesAnim, &rageAnim, &rifleAnim})
    {
        h->Kill();
    }
}

void HUDReticle::Update()
{
    const HudSniper* sniper = HudSniper::Source();
    // Without a sniper the last look stays, and the flags keep their values, so a change is picked
    // up once one is present.
    if (sniper == nullptr || !sniper->present())
    {
        return;
    }
    if (const bool reloading = sniper->reloading(); reloading != wasReloading)
    {
        ShowReload(reloading);
        wasReloading = reloading;
    }
    if (const bool rage = sniper->isInRage(); rage != wasRage)
    {
        ShowRage(rage);
        wasRage = rage;
    }
}

void HUDReticle::ShowReload(bool reloading)
{
    if (UI::CanvasGroup* group = reloadGroup.get())
    {
        // The values matter more than the name: this group fades out to 0 while reloading, and
        // framesGroup fades in to 1 at the same time.
        Replace(reloadAnim, reloadTween.ApplySettings(
                                UI::DoFade(*group, reloading ? 0.0f : 1.0f, reloadTween.duration)));
    }
    if (UI::CanvasGroup* group = framesGroup.get())
    {
        Replace(framesAnim, framesTween.ApplySettings(
                                UI::DoFade(*group, reloading ? 1.0f : 0.0f, framesTween.duration)));
    }
    const Engine::GameObject* to = reloading ? rifleReloading.get() : rifleIdle.get();
    if (rifle && to != nullptr)
    {
        // Uses the marker's world position, so the rifle and its markers needn't share a parent.
        // The target is read once, when the slide is created.
        Replace(rifleAnim,
                rifleTween.ApplySettings(Tween::DoMove(
                    *rifle->transform(), to->transform()->position(), rifleTween.duration)));
    }
}

void HUDReticle::ShowRage(bool rage)
{
    UI::Graphic* ring = rageRing.get();
    if (ring != nullptr)
    {
        // Restores the base colour first, so the pulse has a fixed colour to start from.
        ring->SetColor(rageDefaultColor);
        HudParts::SetActive(ring->gameObject(), rage);
    }
    // An empty handle takes the pulse's place, which ends it when rage is over and prevents two
    // pulses on one ring.
    Replace(rageAnim, {});
    if (rage && ring != nullptr)
    {
        Tween::Tween& pulse =
            rageTween.ApplySettings(UI::DoColor(*ring, rageColor, rageTween.duration));
        // -1 repeats without limit, and Yoyo runs back and forth between rageDefaultColor and
        // rageColor instead of jumping back.
        pulse.SetLoops(-1, Tween::LoopType::Yoyo);
        rageAnim = pulse;
    }
}

}  // namespace FE
