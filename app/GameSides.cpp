/*
 * Connects the game's subsystems to each other in two steps, and keeps no state of its own.
 * RegisterGameTypes() makes the component types known and connects the facilities that work by
 * frame, while InstallRunSides() plugs the game's parts into the interfaces that lower subsystems
 * call. Some classes take part in both: ScreenFader, ToolPresentationStage and DamagePopups are
 * connected in the first and installed in the second, so a change to one of them may concern both
 * lists.
 */
#include "app/GameSides.h"

#include "commerce/AdBoostWidgets.h"
#include "commerce/CommerceComponents.h"
#include "commerce/DeepLinkHandler.h"
#include "commerce/GooglePlayServicesHelper.h"
#include "commerce/HouseAdDefinition.h"
#include "data/ToolDefs.h"
#include "effects/BlobShadow.h"
#include "effects/CameraEffects.h"
#include "effects/DamagePopups.h"
#include "effects/GlobalShaderController.h"
#include "effects/HitVFX.h"
#include "effects/LevelAudioFades.h"
#include "effects/LevelPawnPresentation.h"
#include "effects/LevelSounds.h"
#include "effects/RoundTracerEffect.h"
#include "effects/RunEffectsLink.h"
#include "effects/ScreenFader.h"
#include "effects/ShotSounds.h"
#include "effects/SmallEffects.h"
#include "effects/SniperSoundPlayer.h"
#include "effects/SpotEffects.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/EnemyComponents.h"
#include "enemies/RunEnemiesLink.h"
#include "frontend/Core.h"
#include "gadgets/GadgetComponents.h"
#include "game/GameDataChapterRun.h"
#include "game/GameFlowComponents.h"
#include "game/RunSniperLink.h"
#include "game/SniperStatTally.h"
#include "hud/HudComponents.h"
#include "hud/HudLinks.h"
#include "hud/ToolPresentationStage.h"
#include "meta/HudStarsLink.h"
#include "meta/InRunProfileLink.h"
#include "meta/MetaAnalytics.h"
#include "meta/ProfileVolumeSettings.h"
#include "meta/RunMetaLink.h"
#include "meta/RunProfileLink.h"
#include "meta/RunReportsLink.h"
#include "meta/SniperSettingsLink.h"

// BootToMenu() calls this right before it loads the boot scene, because a scene names its
// components by type and those types have to be registered by then. A new component type used in a
// scene belongs in one of the registrations called here.
void RegisterGameTypes()
{
    GameFlow::RegisterComponentTypes();
    Enemies::RegisterComponentTypes();
    Gadgets::RegisterComponentTypes();
    FE::RegisterHudComponentTypes();
    FE::RegisterFrontEndComponentTypes();
    Ads::RegisterAdBoostComponentTypes();
    Commerce::RegisterComponentTypes();
    RegisterAnimStateBehaviours();
    LevelAudioFades::Connect();
    LevelSounds::Connect();
    BlobShadow::Connect();
    ScreenFader::Connect();
    GlobalShaderController::Connect();
    ToolPresentationStage::Connect();
    DamagePopups::Connect();
    Effects::RegisterTracerTypes();
    Effects::RegisterHitEffectTypes();
    Effects::RegisterSpotEffectTypes();
    Effects::RegisterCameraEffectTypes();
    Effects::RegisterSmallEffectTypes();
}

// Lower subsystems do not include the game's classes and reach them only through what is installed
// here, so a new link between two subsystems has to be added to this list to take effect.
void InstallRunSides()
{
    Constants::InstallToolTableSteps();
    RunProfileLink::Install();
    RunMetaLink::Install();
    InRunProfileLink::Install();
    SniperSettingsLink::Install();
    ProfileVolumeSettings::Install();
    GameDataChapterRun::Install();
    ShotSounds::Connect();
    SniperStatTally::Install();
    SniperSoundPlayer::Connect();
    RunEnemiesLink::Install();
    Gadgets::Install();
    RunSniperLink::Install();
    ScreenFader::Install();
    RunEffectsLink::Install();
    LevelPawnPresentation::Install();
    RunReportsLink::Install();
    ToolPresentationStage::Install();
    DamagePopups::Install();
    FE::HudLinks::Install();
    HudStarsLink::Install();
    // From deep links to house ads, this last group attaches hooks, for the profile and for
    // analytics, rather than sides of the run itself.
    Kv4::DeepLinkHandler::InstallProfileHooks();
    MetaAnalytics::InstallHooks();
    Kv4::GooglePlayServicesHelper::InstallProfileHooks();
    HouseAdLink::InstallProfileHooks();
}
