/*
 * Turns the line-based asset file into a GameAssets object and answers lookups on it.
 * RegisterResource ties a resource name to a callback that loads the text and hands it to Parse.
 * Parse cuts the text into lines and words, and ReadEntry finds the member for the first word in
 * the field tables, then loads or converts the rest. A line that cannot be read is logged and
 * skipped, so one bad entry does not stop the others. Templates and sounds are looked up while
 * parsing, so the template and clip sources must be ready by then.
 */
#include "game/GameAssets.h"

#include <array>
#include <utility>

#include "foundation/Debug.h"
#include "game/SceneChildren.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"

// The asset file holds one entry per line ('#' starts a comment line):
//   <template field> <template name>          hitVFX HitSpark (templates/HitSpark.template)
//   <sound field> <clip name>                 zoomClip zoom_in
//   <duration field> <seconds>                stunFxDuration 2.1
//   <bone field> <bone name or None>          stunFxBone Head
//   <sound list field> <clip;clip>            headshotCalloutClips a;b
//   <text list field> <text;text>             globalShaderVariants a;b
//   <material field> <name> <shader>          frozenThiefMaterial FrozenThief Zombie/Frozen
//   sniper | gadgetSpriteBank <name>
//   offmeshLinkCurves <file under assets/>   offmeshLinkCurves data/OffMeshLinkCurves.assets
//   gadget <name> <template name>
//   gadgetUseSfx <tag> <clip name>
//   physic <material> [key=value...]          entry 0 first: the default surface
//   armourPiercing [key=value...]
namespace
{
using Prefab = GameAssets::Prefab;
using Sound = GameAssets::Sound;

// Comment lines and blank lines count towards this limit too.
constexpr std::size_t kMaxLines = 4096;

// Pairs a member's own spelling with a pointer to it, so the key in the file and the member cannot
// drift apart. Renaming a member therefore also renames its key in the asset file.
#define FIELD(name)                                \
    std::pair                                      \
    {                                              \
        std::string_view(#name), &GameAssets::name \
    }
// std::array deduces one element type from its list, so each table holds members of a single type
// and a member of another type does not compile here. The table a field stands in decides how
// ReadEntry reads its value, and a field left out of the tables needs a branch of its own there.
constexpr auto kPrefabs = std::array{FIELD(healthBarBig),
                                     FIELD(healthBarNormal),
                                     FIELD(healthBarSmall),
                                     FIELD(healthBarTentacle),
                                     FIELD(hitVFX),
                                     FIELD(stunHitFxPrefab),
                                     FIELD(stunHitFxPrefabZombie),
                                     FIELD(stunHitFxPrefabLoot),
                                     FIELD(deathHitFxPrefabZombie),
                                     FIELD(zombieSplatterFxPrefab),
                                     FIELD(zombieSplatterRageFxPrefab),
                                     FIELD(iceShatterFxPrefab),
                                     FIELD(icePrefabHead),
                                     FIELD(icePrefabHips),
                                     FIELD(icePrefabLeftArm),
                                     FIELD(icePrefabLeftForearm),
                                     FIELD(icePrefabLeftLeg),
                                     FIELD(icePrefabLeftUpLeg),
                                     FIELD(icePrefabRightArm),
                                     FIELD(icePrefabRightForearm),
                                     FIELD(icePrefabRightLeg),
                                     FIELD(icePrefabRightShoulder),
                                     FIELD(icePrefabRightUpLeg),
                                     FIELD(icePrefabSpine),
                                     FIELD(icePrefabSpine1),
                                     FIELD(frozenFxPrefab),
                                     FIELD(zappedFxPrefab),
                                     FIELD(zapRicochetPrefab),
                                     FIELD(fireHitFxPrefab),
                                     FIELD(fireBurnFxPrefab),
                                     FIELD(fireDropPrefab),
                                     FIELD(miniMeShrinkPrefab),
                                     FIELD(miniMeGrowPrefab),
                                     FIELD(bigHeadInflatePrefab),
                                     FIELD(bigHeadDeflatePrefab),
                                     FIELD(headExplodeVFX),
                                     FIELD(injuredFxPrefab),
                                     FIELD(speedTrailPrefab),
                                     FIELD(blockingCoverEffectPrefab),
                                     FIELD(zombieChunk),
                                     FIELD(zombieChunkSmall),
                                     FIELD(zombieChunkTorso),
                                     FIELD(zombieChunkArm),
                                     FIELD(zombieChunkLeg),
                                     FIELD(zombieChunkBigTorso),
                                     FIELD(zombieChunkBigArm),
                                     FIELD(zombieChunkBigLeg),
                                     FIELD(zombieChunkSmallTorso),
                                     FIELD(zombieChunkSmallArm),
                                     FIELD(zombieChunkSmallLeg),
                                     FIELD(throwableObject),
                                     FIELD(lootGoblinDeathFx),
                                     FIELD(bulletTracePrefab),
                                     FIELD(laserTracePrefab),
                                     FIELD(magicTracePrefab),
                                     FIELD(railTracePrefab),
                                     FIELD(rageTracePrefab),
                                     FIELD(machinegunTracePrefab),
                                     FIELD(shotgunTracePrefab),
                                     FIELD(frostTracePrefab),
                                     FIELD(fireTracePrefab),
                                     FIELD(electricTracePrefab),
                                     FIELD(ricochetTracePrefab),
                                     FIELD(airdropPrefab),
                                     FIELD(zipLineSFX)};
constexpr auto kSounds = std::array{FIELD(zombieSplatterFoley),
                                    FIELD(frozenImpactFoley),
                                    FIELD(frozenCollisionFoley),
                                    FIELD(iceShatterFoley),
                                    FIELD(zappedImpactFoley),
                                    FIELD(fireBurnFoley),
                                    FIELD(miniMeShrinkFxFoley),
                                    FIELD(miniMeGrowFxFoley),
                                    FIELD(bigHeadInflateFxFoley),
                                    FIELD(bigHeadDeflateFxFoley),
                                    FIELD(largeHordeSpawn),
                                    FIELD(smallHordeSpawn),
                                    FIELD(singleZombieSpawn),
                                    FIELD(throwSFX),
                                    FIELD(lootGoblinAppearFoley),
                                    FIELD(lootGoblinRunFoley),
                                    FIELD(lootGoblinHitFoley),
                                    FIELD(lootGoblinDeathFoley),
                                    FIELD(railFoley1stPerson),
                                    FIELD(railFoley3rdPerson),
                                    FIELD(bulletFoley1stPerson),
                                    FIELD(bulletFoley3rdPerson),
                                    FIELD(laserFoley1stPerson),
                                    FIELD(laserFoley3rdPerson),
                                    FIELD(magicFoley1stPerson),
                                    FIELD(magicFoley3rdPerson),
                                    FIELD(rageFoley1stPerson),
                                    FIELD(rageFoley3rdPerson),
                                    FIELD(machinegunFoley1stPerson),
                                    FIELD(machinegunFoley3rdPerson),
                                    FIELD(shotgunFoley1stPerson),
                                    FIELD(shotgunFoley3rdPerson),
                                    FIELD(ricochetFoley),
                                    FIELD(machinegunLoop),
                                    FIELD(machinegunSpoolDown),
                                    FIELD(zoomClip),
                                    FIELD(techZoomClip),
                                    FIELD(sciFiZoomClip),
                                    FIELD(disguiseFoley),
                                    FIELD(airdropFlybyFoley)};
constexpr auto kDurations =
    std::array{FIELD(stunFxDuration),           FIELD(deathFxDuration),
               FIELD(zombieSplatterFxDuration), FIELD(iceShatterFxDuration),
               FIELD(frozenFxDuration),         FIELD(zappedFxDuration),
               FIELD(fireHitFxDuration),        FIELD(miniMeShrinkFxDuration),
               FIELD(miniMeGrowFxDuration),     FIELD(bigHeadInflateFxDuration),
               FIELD(bigHeadDeflateFxDuration), FIELD(lootGoblinDeathFxDuration)};
constexpr auto kBones =
    std::array{FIELD(stunFxBone),       FIELD(deathFxBone),          FIELD(frozenFxBone),
               FIELD(zappedFxBone),     FIELD(fireFxBone),           FIELD(miniMeShrinkFxBone),
               FIELD(miniMeGrowFxBone), FIELD(bigHeadInflateFxBone), FIELD(bigHeadDeflateFxBone)};
constexpr auto kSoundLists =
    std::array{FIELD(headshotCalloutClips), FIELD(explosiveBarrelCalloutClips),
               FIELD(zombieChasingBrainsCalloutClips), FIELD(zombieKilledSingleTurretCalloutClips),
               FIELD(zombieKilledBoogieingCalloutClips)};
constexpr auto kTextLists = std::array{FIELD(globalShaderVariants), FIELD(reticles)};
constexpr auto kMaterials = std::array{FIELD(blobShadowMaterial),  FIELD(heatmapMaterial),
                                       FIELD(frozenThiefMaterial), FIELD(ziplineMaterial),
                                       FIELD(seeThroughMaterial),  FIELD(seeThroughEnemyMaterial)};
#undef FIELD

// Splits at runs of spaces or tabs.
std::vector<std::string_view> Words(std::string_view line)
{
    // The words are views into the line, so they are valid only as long as the text behind it.
    // Whatever outlives the parse has to be copied into a string.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
        {
            ++i;
        }
        // Blanks at the end of a line leave start at the line's size; without this test they would
        // add an empty word and upset the word counts that ReadEntry goes by.
        if (i > start)
        {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// A template registered by its owner, else the built-in file of that name in the template
// folder (a name with a folder in it is not looked for there).
Prefab LoadPrefab(std::string_view name)
{
    Engine::GameObject* templ = Engine::Resources::Load(name);
    // The tests run left to right, so the name is checked before it becomes part of a path, and
    // the file is registered only when the first lookup found nothing. HitSpark, for example,
    // becomes the template folder, HitSpark and the extension joined. Registering does not hand
    // back the object, hence the second Load.
    if (templ == nullptr && Engine::Resources::IsSafeName(name) &&
        name.find('/') == std::string_view::npos &&
        Engine::Resources::RegisterTemplateFile(
            std::string(name), std::string(GameAssets::kTemplateFolder) + std::string(name) +
                                   std::string(GameAssets::kTemplateExtension)))
    {
        templ = Engine::Resources::Load(name);
    }
    // A missing template is only a warning: the caller still counts its entry as read, and the
    // field holds an empty handle.
    if (templ == nullptr)
    {
        Kv4::Debug::LogWarning("GameAssets: no template named " + std::string(name));
    }
    return templ;
}

Sound LoadSound(std::string_view name)
{
    return Audio::Clip::Load(name);
}

// The word None clears the bone and counts as success, which keeps "no bone" apart from a misspelt
// name. An unknown name returns false and leaves the output as it was.
bool ReadBone(std::string_view text, GameAssets::Bone& out)
{
    if (text == "None")
    {
        out.reset();
        return true;
    }
    // Compares with the name of each bone in turn, so the spelling and case must match exactly.
    for (int i = 0; i < static_cast<int>(Anim::HumanBodyBones::Count); ++i)
    {
        const auto bone = static_cast<Anim::HumanBodyBones>(i);
        if (Anim::HumanBoneName(bone) == text)
        {
            out = bone;
            return true;
        }
    }
    return false;
}

bool ReadPhysicProperty(std::string_view item, PhysicProperties& p)
{
    // Splits at the first '=', so a value may itself contain one. In impactFxPrefab=HitSpark the
    // sign is at index 14: the key is the 14 characters before it and the value starts at 15.
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos)
    {
        return false;
    }
    const std::string_view key = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    // The template and sound branches run on to the final true, whether or not the asset was
    // found. The flags and the damage type return their own result, so a bad value there fails the
    // whole line.
    if (key == "impactFxPrefab")
        p.impactFxPrefab = LoadPrefab(value);
    else if (key == "footstepPrefab")
        p.footstepPrefab = LoadPrefab(value);
    else if (key == "impactFxFoley")
        p.impactFxFoley = LoadSound(value);
    else if (key == "smallFootstepFoley")
        p.smallFootstepFoley = LoadSound(value);
    else if (key == "normalFootstepFoley")
        p.normalFootstepFoley = LoadSound(value);
    else if (key == "largeFootstepFoley")
        p.largeFootstepFoley = LoadSound(value);
    else if (key == "rotateImpactFx")
        return Engine::PropertyText::ReadFlag(value, p.rotateImpactFx);
    else if (key == "forceDamageType")
        return Engine::PropertyText::ReadFlag(value, p.forceDamageType);
    else if (key == "forceHeadshot")
        return Engine::PropertyText::ReadFlag(value, p.forceHeadshot);
    else if (key == "damageType")
    {
        // A name that is not in the table leaves the damage type unchanged and fails the item.
        for (const auto& [name, type] : kDamageTypeNames)
        {
            if (name == value)
            {
                p.damageType = type;
                return true;
            }
        }
        return false;
    }
    else
        return false;
    return true;
}

// Reads the key=value words starting at index `from`, which skips the words the caller has already
// used: 2 for physic and its material, 1 for armourPiercing. It stops at the first bad item, and
// the items before it stay set in `p`. With no items at all it succeeds and changes nothing.
bool ReadPhysic(const std::vector<std::string_view>& words, std::size_t from, PhysicProperties& p)
{
    for (std::size_t i = from; i < words.size(); ++i)
    {
        if (!ReadPhysicProperty(words[i], p))
        {
            return false;
        }
    }
    return true;
}

// One entry; false for a line that does not read.
bool ReadEntry(GameAssets& a, const std::vector<std::string_view>& w)
{
    // Parse passes on only lines with at least one word, so index 0 exists.
    const std::string_view key = w[0];
    // The number of words selects the group of entries to try. A two-word line that matches
    // nothing here goes on to the tests below, which is how "physic" with just a material, or
    // "armourPiercing" with one property, is still read.
    if (w.size() == 2)
    {
        const std::string_view value = w[1];
        // The comma expression assigns first and then returns true. A field given on two lines
        // keeps the later value.
        if (auto m = GameFlow::FindField(kPrefabs, key))
            return (a.*m = LoadPrefab(value), true);
        if (auto m = GameFlow::FindField(kSounds, key))
            return (a.*m = LoadSound(value), true);
        // The reader's answer is the entry's answer, so a refused number gets the line logged by
        // Parse.
        if (auto m = GameFlow::FindField(kDurations, key))
            return Engine::PropertyText::ReadNonNegative(value, a.*m);
        if (auto m = GameFlow::FindField(kBones, key))
            return ReadBone(value, a.*m);
        if (auto m = GameFlow::FindField(kTextLists, key))
        {
            // Lists grow instead of being replaced: "reticles a;b" followed by "reticles c" leaves
            // a, b and c.
            for (std::string_view item : GameFlow::SplitList(value))
                (a.*m).emplace_back(item);
            return true;
        }
        if (auto m = GameFlow::FindField(kSoundLists, key))
        {
            for (std::string_view item : GameFlow::SplitList(value))
                (a.*m).push_back(LoadSound(item));
            return true;
        }
        // These three keep only the text; nothing is loaded or opened for them here.
        if (key == "sniper")
            return (a.sniper = std::string(value), true);
        if (key == "gadgetSpriteBank")
            return (a.gadgetSpriteBank = std::string(value), true);
        if (key == "offmeshLinkCurves")
            return (a.offmeshLinkCurves = std::string(value), true);
    }
    if (w.size() == 3)
    {
        if (auto m = GameFlow::FindField(kMaterials, key))
        {
            // Each material line creates a new material from its second word, the name, and its
            // third, the shader.
            a.*m = std::make_shared<Render::Material>(std::string(w[1]), std::string(w[2]));
            return true;
        }
        // A later line with the same gadget name replaces the earlier template.
        if (key == "gadget")
            return (a.gadgets[std::string(w[1])] = LoadPrefab(w[2]), true);
        if (key == "gadgetUseSfx")
        {
            // Entries are appended without a check for repeated tags, and TryGetFoleyAsset
            // searches from the front, so the first line for a tag wins, unlike with gadgets.
            a.gadgetUseSfx.push_back({std::string(w[1]), LoadSound(w[2])});
            return true;
        }
    }
    if (key == "physic" && w.size() >= 2)
    {
        // Filled as a local and appended only once every item has been read, so a failed line
        // leaves no half-read material in the list. Appending also keeps the file's order, on
        // which the default surface at index 0 depends.
        PhysicProperties p;
        p.material = std::string(w[1]);
        for (const PhysicProperties& known : a.physicProperties)
        {
            if (known.material == p.material)
            {
                return false;  // names are unique: a second entry would shadow the first
            }
        }
        if (!ReadPhysic(w, 2, p))
        {
            return false;
        }
        a.physicProperties.push_back(std::move(p));
        return true;
    }
    if (key == "armourPiercing")
    {
        // Reads straight into the one shared set of properties, so several such lines add up and a
        // later value replaces an earlier one.
        return ReadPhysic(w, 1, a.armourPiercingProperties);
    }
    // Reached by unknown keys and also by known ones with the wrong number of words: "zoomClip a
    // b" has three words, matches no three-word entry and is refused.
    return false;
}

}  // namespace

std::unique_ptr<GameAssets> GameAssets::Parse(std::string_view text)
{
    // The result is never null: a field without a readable line keeps the value it is constructed
    // with, and empty text gives an object with all its defaults.
    auto assets = std::make_unique<GameAssets>();
    std::size_t lineNumber = 0;
    while (!text.empty() && lineNumber < kMaxLines)
    {
        ++lineNumber;
        const std::size_t cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        // Without a further line break `cut` is npos: the line takes all that is left and the text
        // becomes empty, which ends the loop. For "a\nb" the first pass reads a and leaves b, and
        // the second reads b.
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        // Words splits only at spaces and tabs, so the carriage return of a Windows line ending
        // would otherwise stick to the last word and spoil names and numbers.
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        const auto words = Words(line);
        // A '#' marks a comment only at the start of the first word; further along it is an
        // ordinary word and changes the word count.
        if (words.empty() || words[0].front() == '#')
        {
            continue;
        }
        if (!ReadEntry(*assets, words))
        {
            Kv4::Debug::LogErrorf("GameAssets line {0}: cannot read \"{1}\"", lineNumber, line);
        }
    }
    // Text can be left over only when the line limit ended the loop. A file of exactly 4096 lines,
    // with or without a final line break, is read whole and logs nothing.
    if (!text.empty())
    {
        Kv4::Debug::LogErrorf("GameAssets: lines after {0} are ignored", kMaxLines);
    }
    return assets;
}

void GameAssets::RegisterResource()
{
    // A local static is initialised once, even with several threads, so repeated calls register
    // the address a single time. The file is not read at this point but when the callback runs.
    static const bool registered = []
    {
        Engine::Resources::RegisterAddress(
            std::string(kResourceName),
            [](const std::string&) -> Engine::Object*
            {
                const auto text = Engine::Resources::LoadText(kFileName);
                if (!text)
                {
                    Kv4::Debug::LogErrorf("GameAssets: no file {0}", kFileName);
                    return nullptr;
                }
                // Parse's object is moved into Keep, so the callback hands out a pointer it does
                // not own.
                return Engine::Resources::Keep(Parse(*text));
            });
        return true;
    }();
    (void)registered;
}

const Engine::GameObject* GameAssets::GetHealthBar(HealthBarType type) const
{
    switch (type)
    {
        case HealthBarType::Big:
            return healthBarBig.get();
        case HealthBarType::Small:
            return healthBarSmall.get();
        case HealthBarType::Tentacle:
            return healthBarTentacle.get();
        // Any type without a case of its own gets the normal bar.
        default:
            return healthBarNormal.get();
    }
}

// Returns whether the tag is listed, and leaves `sound` untouched when it is not. On true, `sound`
// is whatever the entry's handle gives, so callers should not take true as proof of a loaded clip.
bool GameAssets::TryGetFoleyAsset(std::string_view tag, Audio::Clip*& sound) const
{
    for (const GadgetSFX& sfx : gadgetUseSfx)
    {
        if (sfx.gadgetTag == tag)
        {
            sound = sfx.foley.get();
            return true;
        }
    }
    return false;
}
