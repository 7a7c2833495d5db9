#pragma once
// A point of a van-turret level that the van's minigun looks at: where it turns during its
// intro (until play begins), and where it turns once the wave is won. One of each per level.

#include <cstdint>
#include <string_view>

#include "enemies/ScenePoint.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class TurretLookTarget final : public Engine::Component
{
public:
    enum class TargetType : std::int32_t
    {
        Intro = 0,
        Outro = 1,
    };

    TargetType type = TargetType::Intro;

    // A marker of that kind is registered and its object still exists.
    static bool HasIntro() { return static_cast<bool>(_intro); }
    static bool HasOutro() { return static_cast<bool>(_outro); }
    // The marker's point; empty without one.
    static ScenePoint IntroPosition();
    static ScenePoint OutroPosition();

    // "type" is "Intro" or "Outro" (or 0 and 1).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;

private:
    static inline Engine::Handle<TurretLookTarget> _intro;
    static inline Engine::Handle<TurretLookTarget> _outro;
};
