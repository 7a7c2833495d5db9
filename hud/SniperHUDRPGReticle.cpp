/*
 * Drives a screen mark with two independent tweens, a fade on the whole and an endless turn of the
 * inner part. Awake finds the parts by the paths SetSceneProperty stored, so those must be set
 * first. Show and Hide act only when the shown state changes, so repeated calls do not restart the
 * tweens.
 */
#include "hud/SniperHUDRPGReticle.h"

#include "game/SceneChildren.h"
#include "hud/HudParts.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UITweens.h"

namespace FE
{
namespace
{
// The order is binding: Awake reads paths_ by these positions.
constexpr std::string_view kPartKeys[] = {"rootTransform", "rootFader", "innerReticle"};
}

// Only the paths are copied. The handles and the tween start empty, so a copy finds its own
// children in Awake instead of driving those of its source.
SniperHUDRPGReticle::SniperHUDRPGReticle(const SniperHUDRPGReticle& other)
    : Engine::Component(other), paths_(other.paths_)
{
}

bool SniperHUDRPGReticle::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kPartKeys, paths_, key, value);
}

void SniperHUDRPGReticle::Awake()
{
    HudParts::FindPart(*this, paths_[0], rootTransform);
    HudParts::FindPart(*this, paths_[1], rootFader);
    HudParts::FindPart(*this, paths_[2], innerReticle);
    if (!rootTransform)
    {
        rootTransform = gameObject();
    }
}

void SniperHUDRPGReticle::OnDestroy()
{
    // The turn loops without end and has to be stopped explicitly.
    _innerRotationSequence.Kill();
}

void SniperHUDRPGReticle::Show()
{
    if (_showing)
    {
        return;
    }
    gameObject()->SetActive(true);
    _innerRotationSequence.Kill();
    _innerRotationSequence = {};
    if (UI::CanvasGroup* fader = rootFader.get())
    {
        fader->alpha = 0;
        UI::DoFade(*fader, 1, kFadeSeconds);
    }
    if (Engine::GameObject* inner = innerReticle.get())
    {
        Engine::Transform& t = *inner->transform();
        t.SetLocalRotation(glm::quat(1, 0, 0, 0));
        Tween::Tween& turn = Tween::DoLocalRotate(t, glm::vec3(0, 0, kTurnDegrees), kTurnSeconds,
                                                  Tween::RotateMode::FastBeyond360);
        // Each loop jumps from 90 degrees back to 0.
        turn.SetLoops(-1, Tween::LoopType::Restart);
        _innerRotationSequence = turn;
    }
    _showing = true;
}

void SniperHUDRPGReticle::Hide()
{
    if (!_showing)
    {
        return;
    }
    if (UI::CanvasGroup* fader = rootFader.get())
    {
        UI::DoFade(*fader, 0, kFadeSeconds);
    }
    _innerRotationSequence.Kill();
    _innerRotationSequence = {};
    _showing = false;
}

void SniperHUDRPGReticle::SetPosition(glm::vec3 point)
{
    if (Engine::GameObject* root = rootTransform.get())
    {
        root->transform()->SetPosition(glm::vec3(point.x, point.y, 0.0f));
    }
}

}  // namespace FE
