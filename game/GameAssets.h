#pragma once
// The level asset set: effect, health-bar, trace and zombie-piece templates, sounds, materials
// and the physic surface table, read once from the built-in asset "GameAssets" and kept across
// levels. Templates and sounds are named in the asset file and resolved when it is read; a
// name that resolves to nothing leaves its field empty (logged as a warning).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/Effector.h"
#include "game/Pawn.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Object.h"
#include "platform/render/Material.h"

class GameAssets final : public Engine::Object
{
public:
    // The built-in resource name and the file it is read from (under assets/).
    static constexpr std::string_view kResourceName = "GameAssets";
    static constexpr std::string_view kFileName = "data/GameAssets.assets";
    // Where a named template that no part of the game registers is read from.
    static constexpr std::string_view kTemplateFolder = "templates/";
    static constexpr std::string_view kTemplateExtension = ".template";

    using Prefab = Engine::Handle<Engine::GameObject>;
    using Sound = Engine::Handle<Audio::Clip>;
    // Where an effect attaches on a body; none: on the actor itself.
    using Bone = std::optional<Anim::HumanBodyBones>;

    struct GadgetSFX
    {
        std::string gadgetTag;
        Sound foley;
    };

    // Registers the asset's address so that loading "GameAssets" reads the file; once per
    // process.
    static void RegisterResource();
    // The set described by the asset text; bad lines are logged and skipped.
    static std::unique_ptr<GameAssets> Parse(std::string_view text);

    const std::string& name() const override { return name_; }

    // Gadgets and sniper.
    std::map<std::string, Prefab> gadgets;
    std::string sniper = "SniperPlayer";
    std::vector<std::string> globalShaderVariants;
    std::string gadgetSpriteBank;
    Render::MaterialPtr blobShadowMaterial;
    std::vector<std::string> reticles;

    // Health bars.
    Prefab healthBarBig, healthBarNormal, healthBarSmall, healthBarTentacle;
    // The bar of the kind; the normal one for Normal and any unknown value.
    const Engine::GameObject* GetHealthBar(HealthBarType type) const;

    // Hit and status effects.
    Prefab hitVFX;
    Prefab stunHitFxPrefab, stunHitFxPrefabZombie, stunHitFxPrefabLoot;
    float stunFxDuration = 2.1f;
    Bone stunFxBone = Anim::HumanBodyBones::Head;
    Prefab deathHitFxPrefabZombie;
    float deathFxDuration = 2.1f;
    Bone deathFxBone = Anim::HumanBodyBones::Head;
    Sound zombieSplatterFoley;
    Prefab zombieSplatterFxPrefab, zombieSplatterRageFxPrefab;
    float zombieSplatterFxDuration = 2.1f;
    Sound frozenImpactFoley, frozenCollisionFoley;
    Prefab iceShatterFxPrefab;
    float iceShatterFxDuration = 2.1f;
    Sound iceShatterFoley;
    Prefab icePrefabHead, icePrefabHips, icePrefabLeftArm, icePrefabLeftForearm, icePrefabLeftLeg,
        icePrefabLeftUpLeg, icePrefabRightArm, icePrefabRightForearm, icePrefabRightLeg,
        icePrefabRightShoulder, icePrefabRightUpLeg, icePrefabSpine, icePrefabSpine1;
    Prefab frozenFxPrefab;
    float frozenFxDuration = 2.1f;
    Bone frozenFxBone = Anim::HumanBodyBones::Chest;
    Prefab zappedFxPrefab;
    float zappedFxDuration = 2.1f;
    Bone zappedFxBone = Anim::HumanBodyBones::Chest;
    Sound zappedImpactFoley;
    Prefab zapRicochetPrefab;
    Prefab fireHitFxPrefab, fireBurnFxPrefab;
    float fireHitFxDuration = 2.1f;
    Bone fireFxBone = Anim::HumanBodyBones::Chest;
    Sound fireBurnFoley;
    Prefab fireDropPrefab;
    Prefab miniMeShrinkPrefab;
    float miniMeShrinkFxDuration = 2.1f;
    Bone miniMeShrinkFxBone;
    Sound miniMeShrinkFxFoley;
    Prefab miniMeGrowPrefab;
    float miniMeGrowFxDuration = 2.1f;
    Bone miniMeGrowFxBone;
    Sound miniMeGrowFxFoley;
    Prefab bigHeadInflatePrefab;
    float bigHeadInflateFxDuration = 2.1f;
    Bone bigHeadInflateFxBone;
    Sound bigHeadInflateFxFoley;
    Prefab bigHeadDeflatePrefab;
    float bigHeadDeflateFxDuration = 2.1f;
    Bone bigHeadDeflateFxBone;
    Sound bigHeadDeflateFxFoley;
    Prefab headExplodeVFX, injuredFxPrefab, speedTrailPrefab, blockingCoverEffectPrefab;

    // Zombie pieces and horde sounds.
    Prefab zombieChunk, zombieChunkSmall, zombieChunkTorso, zombieChunkArm, zombieChunkLeg,
        zombieChunkBigTorso, zombieChunkBigArm, zombieChunkBigLeg, zombieChunkSmallTorso,
        zombieChunkSmallArm, zombieChunkSmallLeg;
    Sound largeHordeSpawn, smallHordeSpawn, singleZombieSpawn;
    Prefab throwableObject;
    Sound throwSFX;

    // Loot zombie.
    Sound lootGoblinAppearFoley, lootGoblinRunFoley, lootGoblinHitFoley, lootGoblinDeathFoley;
    Prefab lootGoblinDeathFx;
    float lootGoblinDeathFxDuration = 2.1f;

    // Shot traces and shot sounds.
    Prefab bulletTracePrefab, laserTracePrefab, magicTracePrefab, railTracePrefab, rageTracePrefab,
        machinegunTracePrefab, shotgunTracePrefab, frostTracePrefab, fireTracePrefab,
        electricTracePrefab, ricochetTracePrefab;
    Sound railFoley1stPerson, railFoley3rdPerson, bulletFoley1stPerson, bulletFoley3rdPerson,
        laserFoley1stPerson, laserFoley3rdPerson, magicFoley1stPerson, magicFoley3rdPerson,
        rageFoley1stPerson, rageFoley3rdPerson, machinegunFoley1stPerson, machinegunFoley3rdPerson,
        shotgunFoley1stPerson, shotgunFoley3rdPerson;
    Sound ricochetFoley, machinegunLoop, machinegunSpoolDown;

    // Callouts and zoom sounds.
    std::vector<Sound> headshotCalloutClips, explosiveBarrelCalloutClips,
        zombieChasingBrainsCalloutClips, zombieKilledSingleTurretCalloutClips,
        zombieKilledBoogieingCalloutClips;
    Sound zoomClip, techZoomClip, sciFiZoomClip;

    // Gadget use sounds.
    std::vector<GadgetSFX> gadgetUseSfx;
    // The sound of the first record with that tag; false when none matches.
    bool TryGetFoleyAsset(std::string_view tag, Audio::Clip*& sound) const;

    // Other.
    Sound disguiseFoley;
    // The looping sound a zombie riding a zip line carries: a template with a fading cue.
    Prefab zipLineSFX;
    Prefab airdropPrefab;
    Sound airdropFlybyFoley;
    // Entry 0 is the default surface and is never looked up by name.
    std::vector<PhysicProperties> physicProperties;
    PhysicProperties armourPiercingProperties;
    // The file (under assets/) of the off-mesh link curves; empty: the built-in curves.
    std::string offmeshLinkCurves;
    Render::MaterialPtr heatmapMaterial, frozenThiefMaterial, ziplineMaterial, seeThroughMaterial,
        seeThroughEnemyMaterial;

private:
    std::string name_{kResourceName};
};
