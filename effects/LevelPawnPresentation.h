#pragma once
// What pawns show of themselves in a level, from the level's asset set: the hit effect they
// spawn on every health change and the templates of their health bars. The level HUD keeps no
// world health bars, so no bar has a place to live and none is spawned.

#include "game/Pawn.h"

class LevelPawnPresentation final : public PawnPresentation
{
public:
    const Engine::GameObject* HealthBarTemplate(HealthBarType type) const override;
    const Engine::GameObject* HitVfxTemplate() const override;
    Engine::Transform* HealthBarsRoot() const override { return nullptr; }
    // Never reached while there is no place for bars.
    void BindHealthBar(Engine::GameObject&) override {}
    void ShowHealthChange(Engine::GameObject&, const HealthChangeDescriptor&) override {}

    // Makes the one presentation the pawns' source; safe to call more than once.
    static void Install();
};
