/*
 * Keeps one shared marker for the intro and one for the outro, filled as each marker starts and
 * read through static calls that return an empty point when none is set.
 */
#include "enemies/TurretLookTarget.h"

#include "foundation/Debug.h"

ScenePoint TurretLookTarget::IntroPosition()
{
    return _intro ? ScenePoint(_intro->transform()) : ScenePoint();
}

ScenePoint TurretLookTarget::OutroPosition()
{
    return _outro ? ScenePoint(_outro->transform()) : ScenePoint();
}

bool TurretLookTarget::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "type")
    {
        return false;
    }
    if (value == "Intro" || value == "0")
    {
        type = TargetType::Intro;
        return true;
    }
    if (value == "Outro" || value == "1")
    {
        type = TargetType::Outro;
        return true;
    }
    return false;
}

void TurretLookTarget::Start()
{
    const bool intro = type == TargetType::Intro;
    Engine::Handle<TurretLookTarget>& slot = intro ? _intro : _outro;
    // A second marker of the same kind is logged but still takes the slot, so the last one started
    // wins.
    if (slot && slot.get() != this)
    {
        Kv4::Debug::LogError(intro ? "Multiple intro targets" : "Multiple outro targets");
    }
    slot = this;
}
