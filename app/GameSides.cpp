#include "app/GameSides.h"

#include "data/ToolDefs.h"
#include "effects/BlobShadow.h"
#include "effects/LevelAudioFades.h"
#include "effects/LevelSounds.h"
#include "effects/RoundTracerEffect.h"
#include "effects/ShotSounds.h"
#include "effects/SniperSoundPlayer.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/EnemyComponents.h"
#include "game/GameDataChapterRun.h"
#include "game/GameFlowComponents.h"
#include "game/SniperStatTally.h"
#include "hud/HudComponents.h"
#include "meta/RunMetaLink.h"
#include "meta/RunProfileLink.h"
#include "meta/SniperSettingsLink.h"

void RegisterGameTypes()
{
    GameFlow::RegisterComponentTypes();
    Enemies::RegisterComponentTypes();
    FE::RegisterHudComponentTypes();
    RegisterAnimStateBehaviours();
    LevelAudioFades::Connect();
    LevelSounds::Connect();
    BlobShadow::Connect();
    Effects::RegisterTracerTypes();
}

void InstallRunSides()
{
    Constants::InstallToolTableSteps();
    RunProfileLink::Install();
    RunMetaLink::Install();
    SniperSettingsLink::Install();
    GameDataChapterRun::Install();
    ShotSounds::Connect();
    SniperStatTally::Install();
    SniperSoundPlayer::Connect();
}
