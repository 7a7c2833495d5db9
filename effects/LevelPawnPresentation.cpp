/*
 * Answers requests for pawn templates from the game controller's assets, asked for on each call so
 * that a change of assets takes effect, and gives null while there are none.
 */
#include "effects/LevelPawnPresentation.h"

#include "game/GameAssets.h"
#include "game/GameController.h"

const Engine::GameObject* LevelPawnPresentation::HealthBarTemplate(HealthBarType type) const
{
    const GameAssets* assets = GameController::assets();
    return assets != nullptr ? assets->GetHealthBar(type) : nullptr;
}

const Engine::GameObject* LevelPawnPresentation::HitVfxTemplate() const
{
    const GameAssets* assets = GameController::assets();
    return assets != nullptr ? assets->hitVFX.get() : nullptr;
}

void LevelPawnPresentation::Install()
{
    static LevelPawnPresentation presentation;
    PawnPresentation::SetSource(&presentation);
}
