/*
 * Starts a tween that turns the core object about its local forward axis, replacing the one
 * before.
 */
#include "effects/BeamCore.h"

#include "platform/engine/Geometry.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"
#include "platform/tween/TransformTweens.h"

namespace FE
{
void BeamCore::Configure(float duration)
{
    if (Engine::Random::value() > 0.49f)
    {
        // The flip is stored, so it acts on the sign the last call left: -300 becomes 300 again.
        core_speed = -core_speed;
    }
    gameObject()->SetActive(true);
    Engine::GameObject* turned = core.get();
    if (turned == nullptr)
    {
        return;
    }
    Engine::Transform& t = *turned->transform();
    t.SetLocalEulerAngles({0, 0, Engine::Random::Range(0.0f, 360.0f)});
    // The old tween must end, or two would drive the same rotation.
    _tween.Kill();
    _tween = Tween::DoLocalRotate(t, Engine::kForward * core_speed, duration,
                                  Tween::RotateMode::FastBeyond360)
                 .SetEase(coreEase)
                 .SetTarget(turned);
}

void BeamCore::RemapReferences(const Engine::CloneMap& map)
{
    core = map.Remap(core);
}
}  // namespace FE
