#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/AreaEffectDef.h"
#include "data/MapInfo.h"
#include "data/ZombieDefs.h"
#include "enemies/Carried.h"
#include "enemies/Destructible.h"
#include "enemies/EnemyComponents.h"
#include "enemies/EnemyProps.h"
#include "enemies/FireTrail.h"
#include "enemies/HordeZombie.h"
#include "enemies/OffMeshLinks.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefTemplates.h"
#include "enemies/Throwable.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GameSceneLoader.h"
#include "game/LevelMarkers.h"
#include "game/SniperOnOff.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/nav/Nav.h"
#include "platform/physics/Colliders.h"
#include "platform/render/Renderer.h"
#include "support/ConsoleRecorder.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Engine::GameObject;
using Engine::Transform;
using Engine::World;
using GameFlow::CoverPoint;
using GameFlow::CoverType;

constexpr const char* kZombieTemplates[] = {"ThiefChar_maleZombie",  "ThiefChar_female_Zombie",
                                            "ThiefChar_Zombie_big",  "ThiefChar_Zombie_small",
                                            "ThiefChar_Zombie_loot", "ThiefChar_Zombie_giant"};

bool InMask(Physics::LayerMask mask, const Physics::Collider& c)
{
    return (mask & (Physics::LayerMask{1} << c.gameObject()->layer())) != 0;
}

// The solid colliders under an object of the level, inactive ones too.
std::vector<Physics::Collider*> SolidColliders(Transform* under)
{
    std::vector<Physics::Collider*> all;
    std::vector<Physics::Collider*> solid;
    if (under != nullptr)
    {
        under->gameObject()->GetComponentsInChildren<Physics::Collider>(all, true);
    }
    for (Physics::Collider* c : all)
    {
        if (!c->isTrigger())
        {
            solid.push_back(c);
        }
    }
    return solid;
}

constexpr const char* kSectors[] = {
    "CloseLeft", "CloseCentreLeft", "CloseCentral", "CloseCentreRight", "CloseRight",
    "FarLeft",   "FarCentreLeft",   "FarCentral",   "FarCentreRight",   "FarRight"};

// Whether every way a zombie may choose from the point ends at an exit: a point it may not
// leave (none of its destinations on its kind of path) leaves the zombie standing there.
bool EveryRouteEnds(const CoverPoint& from, bool big, int depth = 0)
{
    if (from.IsExit())
    {
        return true;
    }
    const std::vector<CoverPoint*> next = from.GetDestinations(big);
    return !next.empty() && depth < 16 &&
           std::all_of(next.begin(), next.end(),
                       [&](const CoverPoint* p) { return EveryRouteEnds(*p, big, depth + 1); });
}

class LevelContentTest : public TestSupport::FreshWorld
{
protected:
    LevelContentTest()
    {
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        Constants::LoadMaps();
    }

    static Transform* Need(std::string_view path)
    {
        GameObject* level = GameObject::Find("Level");
        Transform* t = level != nullptr ? level->transform()->Find(path) : nullptr;
        EXPECT_NE(t, nullptr) << path;
        return t;
    }
    // The children of a list object, each checked to exist.
    static std::size_t Count(std::string_view path)
    {
        Transform* t = Need(path);
        return t != nullptr ? t->childCount() : 0;
    }
};

TEST_F(LevelContentTest, EveryMapLoadsWithWhatTheLevelReads)
{
    ASSERT_FALSE(Constants::Maps.empty());
    for (const auto& map : Constants::Maps)
    {
        const std::string scene = map->GetResolvedSceneName();
        SCOPED_TRACE(scene);
        World::Reset();
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        TestSupport::ConsoleRecorder console;
        const auto op = Engine::SceneManager::LoadSceneAsync(scene);
        ASSERT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        World::Step();  // cover points find their destinations on their first frame
        for (const auto& line : console.lines)
        {
            EXPECT_NE(line.level, Engine::LogLevel::Error) << line.text;
        }

        ASSERT_NE(Need("SniperSpawnPoint"), nullptr);
        ASSERT_NE(Need("IdlePoint"), nullptr);
        ASSERT_NE(Need("GiantZombieSpawnPoint"), nullptr);

        // Every sector has points, each carrying a cover point; some are for big zombies.
        std::size_t big = 0;
        for (const char* sector : kSectors)
        {
            Transform* list = Need(std::string("SpawnPoints/") + sector);
            ASSERT_NE(list, nullptr);
            EXPECT_GT(list->childCount(), 0u) << sector;
            for (std::size_t i = 0; i < list->childCount(); ++i)
            {
                const auto* cover = list->GetChild(i)->gameObject()->GetComponent<CoverPoint>();
                ASSERT_NE(cover, nullptr) << sector;
                EXPECT_FALSE(cover->destinations.empty()) << sector;
                big += cover->IsBig() ? 1 : 0;
                // Any zombie may start here; a big one only at a big point, and it keeps to
                // the big paths.
                const std::string name = list->GetChild(i)->gameObject()->name();
                EXPECT_TRUE(EveryRouteEnds(*cover, false)) << name;
                EXPECT_TRUE(!cover->IsBig() || EveryRouteEnds(*cover, true)) << name << " (big)";
            }
        }
        EXPECT_GT(big, 0u);

        // No zombie starts inside a building.
        Transform* buildings = Need("Buildings");
        ASSERT_NE(buildings, nullptr);
        for (const char* sector : kSectors)
        {
            Transform* list = Need(std::string("SpawnPoints/") + sector);
            for (std::size_t i = 0; i < list->childCount(); ++i)
            {
                const glm::vec3 p = list->GetChild(i)->position();
                for (std::size_t b = 0; b < buildings->childCount(); ++b)
                {
                    Transform* building = buildings->GetChild(b);
                    const auto* box = building->gameObject()->GetComponent<Physics::BoxCollider>();
                    ASSERT_NE(box, nullptr);
                    const glm::vec3 d = p - (building->position() + box->center());
                    EXPECT_FALSE(std::abs(d.x) < box->size().x / 2 &&
                                 std::abs(d.z) < box->size().z / 2)
                        << list->GetChild(i)->gameObject()->name() << " in "
                        << building->gameObject()->name();
                }
            }
        }

        Transform* areas = Need("InitialSpawnAreas");
        ASSERT_NE(areas, nullptr);
        ASSERT_GT(areas->childCount(), 0u);
        for (std::size_t i = 0; i < areas->childCount(); ++i)
        {
            EXPECT_NE(areas->GetChild(i)->gameObject()->GetComponent<GameFlow::SpawnArea>(),
                      nullptr);
        }
        for (const char* list :
             {"AttackInitialSpawnPoints", "LieInitialSpawnPoints", "EatInitialSpawnPoints",
              "Barricades", "PreyPaths/PreyPathLeft", "PreyPaths/PreyPathRight",
              "TentacleSpawnPoints", "VanRig/PathIn", "VanRig/PathOut", "VanRig/ThrowTargets",
              "VanRig/CrewRoutes/CrewRouteLeft", "VanRig/CrewRoutes/CrewRouteRight"})
        {
            EXPECT_GT(Count(list), 0u) << list;
        }
        Transform* escape = Need("VanRig/EscapeTrigger");
        ASSERT_NE(escape, nullptr);
        const auto* trigger = escape->gameObject()->GetComponent<Physics::Collider>();
        ASSERT_NE(trigger, nullptr);
        EXPECT_TRUE(trigger->isTrigger());
        // The play view rests on the van, one unit above where it stops, and turns from there
        // only within the sniper's pitch limits (9 degrees up and down, which no template
        // changes): every point of the zombies' routes must lie within them, or the zombies
        // walking there cannot be shot until they stand at the van. A wave that shows the
        // wheel and offers no tool keeps the intro shot's camera, and its play view rests
        // along that shot instead, so the same must hold from there.
        {
            constexpr float kPitchLimit = 9.0f;
            const glm::vec3 eye = Need("SniperSpawnPoint")->position();
            const auto pitchOf = [](glm::vec3 d)
            { return glm::degrees(std::atan2(-d.y, std::hypot(d.x, d.z))); };
            const auto pitch = [&](glm::vec3 at) { return pitchOf(at - eye); };
            const std::pair<const char*, float> rests[] = {
                {"on the van", pitch(Need("VanRig/PathIn/VanStop")->position() + Engine::kUp)},
                {"along the intro shot", pitchOf(Need("IntroCamera")->forward())}};
            for (const auto& [view, rest] : rests)
            {
                for (const CoverPoint* point : CoverPoint::All())
                {
                    const float at = pitch(point->transform()->position() + Engine::kUp);
                    EXPECT_LE(std::abs(at - rest), kPitchLimit)
                        << point->gameObject()->name() << " at " << at
                        << " degrees down, the view " << view << " " << rest;
                }
            }
            // The giant never walks: its body, whose hips stand about three units up, must be
            // in the sniper's sight and reach from where it stands, or it is never killed.
            const glm::vec3 giant = Need("GiantZombieSpawnPoint")->position() + 3.0f * Engine::kUp;
            for (const auto& [view, rest] : rests)
            {
                EXPECT_LE(std::abs(pitch(giant) - rest), kPitchLimit)
                    << "the giant at " << pitch(giant) << " degrees down, the view " << view;
            }
            Physics::RaycastHit hit;
            const GameController* level = GameController::instance();
            ASSERT_NE(level, nullptr);
            EXPECT_FALSE(Physics::Linecast(eye, giant, hit, level->bulletLayers))
                << "the giant stands behind " << hit.collider->gameObject()->name();
        }
        // A zombie stops a little short of the exit, from whichever point it comes: it must
        // stand in the van's volume there, or it never starts its attack.
        const Physics::Bounds volume = trigger->bounds();
        const glm::vec3 exit = Need("Cover/Exit")->position();
        for (const CoverPoint* from : CoverPoint::All())
        {
            const auto& to = from->destinations;
            if (std::none_of(to.begin(), to.end(),
                             [](const auto& d) { return d.get() != nullptr && d->IsExit(); }))
            {
                continue;
            }
            glm::vec3 away = from->transform()->position() - exit;
            away.y = 0;
            const glm::vec3 stop =
                exit + (ThiefController::DEFAULT_STOP_DIST + 0.1f) * glm::normalize(away) +
                glm::vec3(0, 1, 0);
            EXPECT_TRUE(glm::all(glm::greaterThanEqual(stop, volume.min())) &&
                        glm::all(glm::lessThanEqual(stop, volume.max())))
                << "coming from " << from->gameObject()->name();
        }
        EXPECT_NE(Need("VanRig/TurretHolder"), nullptr);
        EXPECT_NE(Need("SniperSpot")->gameObject()->GetComponent<GameFlow::SniperOnOff>(), nullptr);

        // Each kind of cover point the zombies' routes use is present, and every route ends.
        std::set<CoverType> kinds;
        for (Transform* cover = Need("Cover"); cover != nullptr; cover = nullptr)
        {
            for (std::size_t i = 0; i < cover->childCount(); ++i)
            {
                const auto* point = cover->GetChild(i)->gameObject()->GetComponent<CoverPoint>();
                ASSERT_NE(point, nullptr);
                kinds.insert(point->type);
                EXPECT_EQ(point->destinations.empty(), point->type == CoverType::FinalDestination);
            }
        }
        for (CoverType kind : {CoverType::Normal, CoverType::BigNormal, CoverType::Pickup,
                               CoverType::FinalDestination})
        {
            EXPECT_TRUE(kinds.count(kind) == 1) << static_cast<int>(kind);
        }

        // Ground and buildings are solid with a surface material.
        const auto* ground = Need("Ground")->gameObject()->GetComponent<Physics::Collider>();
        ASSERT_NE(ground, nullptr);
        EXPECT_FALSE(ground->sharedMaterialName().empty());
        EXPECT_GT(Count("Buildings"), 0u);

        // The walkable ground bakes, and a zombie can walk from the far sectors to the exit.
        Nav::BuildSettings coarse;
        coarse.cellSize = 0.5f;
        coarse.cellHeight = 0.2f;
        ASSERT_TRUE(Nav::NavMesh::BakeScene(coarse));
        Nav::NavMeshPath path;
        const glm::vec3 from = Need("SpawnPoints/FarCentral")->GetChild(0)->position();
        EXPECT_TRUE(Nav::NavMesh::CalculatePath(from, Need("Cover/Exit")->position(),
                                                Nav::kAllAreas, path));
        EXPECT_EQ(path.status, Nav::PathStatus::Complete);
        Nav::NavMesh::Clear();

        // The level's controller holds the level's places; every surface of the level is in
        // the asset set's surface table, one of them a head-shot surface.
        GameController* controller = GameController::instance();
        ASSERT_NE(controller, nullptr);
        EXPECT_TRUE(controller->sniperSpawnPoint && controller->idlePoint &&
                    controller->giantZombieSpawnPoint && controller->barricadesContainer);
        EXPECT_TRUE(controller->gameCamera && controller->introCamera && controller->loseCamera);
        for (std::size_t i = 0; i < controller->sectorSpawnPoints.size(); ++i)
        {
            EXPECT_EQ(controller->sectorSpawnPoints[i].size(),
                      Need(std::string("SpawnPoints/") + kSectors[i])->childCount());
        }
        EXPECT_EQ(controller->initialSpawnAreas.size(), areas->childCount());
        for (const auto* list :
             {&controller->attackInitialSpawnPoints, &controller->lieInitialSpawnPoints,
              &controller->eatInitialSpawnPoints, &controller->tentacleSpawnPoints})
        {
            EXPECT_FALSE(list->empty());
        }
        const auto text = Engine::Resources::LoadText(GameAssets::kFileName);
        ASSERT_TRUE(text.has_value());
        const auto assets = GameAssets::Parse(*text);
        std::vector<Physics::Collider*> colliders;
        GameObject::Find("Level")->GetComponentsInChildren<Physics::Collider>(colliders, true);
        bool headshotSurface = false;
        for (const Physics::Collider* c : colliders)
        {
            if (c->sharedMaterialName().empty())
            {
                continue;
            }
            const auto it = std::find_if(
                assets->physicProperties.begin() + 1, assets->physicProperties.end(),
                [&](const PhysicProperties& p) { return p.material == c->sharedMaterialName(); });
            EXPECT_NE(it, assets->physicProperties.end()) << c->sharedMaterialName();
            headshotSurface |= it != assets->physicProperties.end() && it->forceHeadshot;
        }
        EXPECT_TRUE(headshotSurface);

        // Every mask is the level's own, and each kind of object is where the shot, the
        // zombies' ground checks and vehicle hits and the blob shadows look for it.
        for (Physics::LayerMask mask :
             {controller->floorLayers(), controller->bulletLayers, controller->pawnLayers,
              controller->aimLayers, controller->scriptedLayers, controller->vehicleLayers,
              controller->coverMarkerLayers, controller->aimMarkerLayers,
              controller->canShootZombieLayers(), controller->zombieBarricadesLayers})
        {
            EXPECT_NE(mask, Physics::kAllLayers);
            EXPECT_NE(mask, 0u);
        }
        const std::vector<Physics::Collider*> grounds = SolidColliders(Need("Ground"));
        ASSERT_FALSE(grounds.empty());
        for (const Physics::Collider* c : grounds)
        {
            EXPECT_TRUE(InMask(controller->floorLayers(), *c));
            EXPECT_TRUE(InMask(controller->aimMarkerLayers, *c));  // traps land on it
        }
        for (const char* solid : {"Ground", "Buildings", "Barricades", "Props"})
        {
            for (const Physics::Collider* c : SolidColliders(Need(solid)))
            {
                SCOPED_TRACE(c->gameObject()->name());
                EXPECT_TRUE(InMask(controller->bulletLayers, *c));
                EXPECT_TRUE(InMask(controller->aimLayers, *c));
                EXPECT_TRUE(InMask(controller->canShootZombieLayers(), *c));
                EXPECT_FALSE(InMask(controller->vehicleLayers, *c));
                EXPECT_FALSE(InMask(controller->pawnLayers, *c));
                EXPECT_FALSE(InMask(controller->scriptedLayers, *c));
            }
        }
        for (const Physics::Collider* c : SolidColliders(Need("Barricades")))
        {
            EXPECT_TRUE(InMask(controller->zombieBarricadesLayers, *c));
        }
        // No solid object outside the van counts as a vehicle hit, and the van does.
        Transform* van = Need("VanRig")->Find("Van");
        for (const Physics::Collider* c : SolidColliders(GameObject::Find("Level")->transform()))
        {
            const bool ofVan = van != nullptr && c->transform()->IsChildOf(van);
            EXPECT_EQ(InMask(controller->vehicleLayers, *c), ofVan) << c->gameObject()->name();
        }
        // The zombies' bones are pawns a shot damages and aiming sees, never floor or van.
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        for (const char* name : kZombieTemplates)
        {
            Engine::GameObject* zombie = ThiefTemplates::Find(name);
            ASSERT_NE(zombie, nullptr) << name;
            const std::vector<Physics::Collider*> bones = SolidColliders(zombie->transform());
            EXPECT_GT(bones.size(), 1u) << name;
            for (const Physics::Collider* c : bones)
            {
                SCOPED_TRACE(std::string(name) + " " + c->gameObject()->name());
                EXPECT_TRUE(InMask(controller->pawnLayers, *c));
                EXPECT_TRUE(InMask(controller->bulletLayers, *c));
                EXPECT_TRUE(InMask(controller->aimLayers, *c));
                EXPECT_TRUE(InMask(controller->canShootZombieLayers(), *c));
                EXPECT_FALSE(InMask(controller->floorLayers(), *c));
                EXPECT_FALSE(InMask(controller->vehicleLayers, *c));
            }
        }
    }
}

// A level loaded the way a run loads it comes with its navigation mesh: a zombie spawned in
// the far sectors finds a whole path to the van, and the menu after the run drops the mesh.
TEST_F(LevelContentTest, LevelLoadBakesTheMapsNavigationMesh)
{
    for (const auto& map : Constants::Maps)
    {
        const std::string scene = map->GetResolvedSceneName();
        SCOPED_TRACE(scene);
        World::Reset();
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        ASSERT_FALSE(Nav::NavMesh::hasMesh());
        GameSceneLoader* loader = GameSceneLoader::Instance();
        ASSERT_NE(loader, nullptr);
        TestSupport::ConsoleRecorder console;
        const Engine::RoutineHandle load =
            loader->LoadAdditiveScenes(GameSceneLoader::LevelScenes(scene));
        ASSERT_TRUE(World::RunUntil([&] { return !load.running(); }, 30));
        EXPECT_FALSE(console.ContainsError("navigation mesh"));
        ASSERT_TRUE(Nav::NavMesh::hasMesh());

        const glm::vec3 van = Need("VanRig/PathIn")->GetChild(1)->position();
        for (const char* sector :
             {"FarLeft", "FarCentreLeft", "FarCentral", "FarCentreRight", "FarRight"})
        {
            Transform* list = Need(std::string("SpawnPoints/") + sector);
            ASSERT_NE(list, nullptr);
            const glm::vec3 from = list->GetChild(0)->position();
            Nav::NavMeshPath path;
            ASSERT_TRUE(Nav::NavMesh::CalculatePath(from, van, Nav::kAllAreas, path)) << sector;
            EXPECT_EQ(path.status, Nav::PathStatus::Complete) << sector;
            ASSERT_FALSE(path.corners.empty());
            EXPECT_LT(glm::distance(path.corners.back(), van), 0.5f) << sector;
            EXPECT_LT(glm::distance(path.corners.front(), from), 0.5f) << sector;
        }

        const Engine::RoutineHandle menu = loader->LoadSingleLevel(
            std::string(GameSceneLoader::kMenuScene), Engine::LoadSceneMode::Single);
        ASSERT_TRUE(World::RunUntil([&] { return !menu.running(); }, 30));
        EXPECT_FALSE(Nav::NavMesh::hasMesh());
    }
}

// A stage change swaps the map with the loader's single loads: the next map's own mesh is
// baked (Suburbs' ground reaches 5 m further out than the Docks').
TEST_F(LevelContentTest, AStageChangeBakesTheNextMap)
{
    GameSceneLoader* loader = GameSceneLoader::Instance();
    const Engine::RoutineHandle load =
        loader->LoadAdditiveScenes(GameSceneLoader::LevelScenes("Docks"));
    ASSERT_TRUE(World::RunUntil([&] { return !load.running(); }, 30));
    const glm::vec3 edge(97, 0, 35);
    Nav::NavMeshHit hit;
    EXPECT_FALSE(Nav::NavMesh::SamplePosition(edge, hit, 0.5f));

    const Engine::RoutineHandle unload = loader->UnloadSingleLevel("Docks");
    ASSERT_TRUE(World::RunUntil([&] { return !unload.running(); }, 30));
    const Engine::RoutineHandle next =
        loader->LoadSingleLevel("Suburbs", Engine::LoadSceneMode::Additive);
    ASSERT_TRUE(World::RunUntil([&] { return !next.running(); }, 30));
    EXPECT_TRUE(Nav::NavMesh::SamplePosition(edge, hit, 0.5f));
    EXPECT_EQ(loader->thisLevel, "Suburbs");
}

// Suburbs' water-tower zip line draws its cable from the tower to the landing.
TEST_F(LevelContentTest, TheWaterTowerZipLineHasItsCable)
{
    const Engine::RoutineHandle load =
        GameSceneLoader::Instance()->LoadSingleLevel("Suburbs", Engine::LoadSceneMode::Additive);
    ASSERT_TRUE(World::RunUntil([&] { return !load.running(); }, 30));
    World::Step();
    Transform* link = Need("NavGeometry/Tower Zip Line");
    ASSERT_NE(link, nullptr);
    const auto* tweaks = link->gameObject()->GetComponent<OffMeshLinkTweaks>();
    ASSERT_NE(tweaks, nullptr);
    EXPECT_EQ(tweaks->curves, OffMeshLinkCurvesType::Zipline);
    const auto* filter = link->gameObject()->GetComponent<Render::MeshFilter>();
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->mesh(), nullptr);
    EXPECT_EQ(filter->mesh()->vertices().size(), 8u);
    const auto* renderer = link->gameObject()->GetComponent<Render::MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
}

}  // namespace

// Every enemy prop the tables and the level asset set name exists, is breakable, and a shot
// and aiming see it, carried or dropped.
TEST_F(LevelContentTest, EnemyPropsNamedByTablesAndAssetsExistAndCanBeShot)
{
    TestSupport::ConsoleRecorder console;
    Constants::LoadAreaEffects();
    Constants::LoadZombieDefs();
    GameAssets::RegisterResource();
    const std::optional<std::string> text = Engine::Resources::LoadText(GameAssets::kFileName);
    ASSERT_TRUE(text.has_value());
    const std::unique_ptr<GameAssets> assets = GameAssets::Parse(*text);
    ASSERT_NE(assets, nullptr);
    ASSERT_NE(assets->throwableObject.get(), nullptr);
    EXPECT_NE(assets->throwableObject->GetComponent<Throwable>(), nullptr);
    EXPECT_NE(assets->throwableObject->GetComponent<Destructible>(), nullptr);
    ASSERT_NE(assets->fireDropPrefab.get(), nullptr);
    EXPECT_NE(assets->fireDropPrefab->GetComponent<FireTrail>(), nullptr);
    EXPECT_NE(assets->throwSFX.get(), nullptr);

    for (const auto& kind : Constants::ZombieDefs.Values())
    {
        if (kind->zombieType != ZombieHordeSpawnerTypes::ZombieType::Carrier)
        {
            continue;
        }
        SCOPED_TRACE(kind->id);
        const HordeZombie carrier(kind, std::make_shared<Constants::ZombieWaveEntryDef>());
        GameObject* item = Engine::Resources::Load(carrier.CarriedItem());
        ASSERT_NE(item, nullptr) << carrier.CarriedItem();
        EXPECT_NE(item->GetComponent<Carried>(), nullptr);
        EXPECT_NE(item->GetComponent<Destructible>(), nullptr);
        if (dynamic_cast<CarriedExplosive*>(item->GetComponent<Carried>()) != nullptr)
        {
            EXPECT_NE(carrier.CarriedItemAOE(), nullptr);
        }
    }
    for (std::string_view name : EnemyProps::kTemplates)
    {
        GameObject* prop = Engine::Resources::Load(name);
        ASSERT_NE(prop, nullptr) << name;
    }
    for (const auto& map : Constants::Maps)
    {
        const std::string scene = map->GetResolvedSceneName();
        SCOPED_TRACE(scene);
        World::Reset();
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        const auto op = Engine::SceneManager::LoadSceneAsync(scene);
        World::RunUntil([&] { return op->isDone(); }, 5);
        World::Step();
        const GameController* controller = GameController::instance();
        ASSERT_NE(controller, nullptr);
        ASSERT_GE(Physics::Layers::NameToLayer("Destructible"), 0);
        for (std::string_view name : EnemyProps::kTemplates)
        {
            GameObject* prop = Engine::Resources::Load(name);
            ASSERT_NE(prop, nullptr) << name;
            // What carries a destructible is damaged by the shot that hits it.
            const bool breakable = prop->GetComponent<Destructible>() != nullptr;
            for (const Physics::Collider* c : SolidColliders(prop->transform()))
            {
                EXPECT_TRUE(InMask(controller->bulletLayers, *c)) << name;
                EXPECT_TRUE(InMask(controller->aimLayers, *c)) << name;
                EXPECT_TRUE(!breakable ||
                            InMask(controller->pawnLayers | controller->scriptedLayers, *c))
                    << name;
            }
        }
        const Physics::LayerMask droppedMask = Physics::LayerMask{1}
                                               << Physics::Layers::NameToLayer("Destructible");
        EXPECT_NE(controller->bulletLayers & droppedMask, 0u);
        EXPECT_NE(controller->aimLayers & droppedMask, 0u);
    }
    EXPECT_FALSE(console.ContainsError(""));
}
