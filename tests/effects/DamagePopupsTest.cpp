// The damage labels of the in-run interface on the built-in label and style templates: the
// shot type and style of a hit, the texts, the per-frame limit, the life of a label in play
// time, labels over points behind the camera, the clean-up and the enemies' installed side.

#include <string>

#include <gtest/gtest.h>

#include "effects/DamagePopups.h"
#include "effects/RunEffectsLink.h"
#include "enemies/DamagePopupSide.h"
#include "game/GameFlowComponents.h"
#include "game/GameStateManager.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/ui/Canvas.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;
using ShotType = DamagePopupAssets::ShotType;

// The hit point lies 20 units in front of the fixture's camera at a height of 1, so a label from
// this hit starts at y = 1. `health` is what the hit leaves, so 0 or less makes it a kill.
HealthChangeDescriptor Change(int amount, int health, bool headshot = false, bool critical = false)
{
    HealthChangeDescriptor h;
    h.damageDescriptor.type = DamageType::Bullet;
    h.damageDescriptor.amount = amount;
    h.damageDescriptor.headshot = headshot;
    h.damageDescriptor.critical = critical;
    h.damageDescriptor.hitPoint = {0, 1, 20};
    h.health = health;
    return h;
}

// Builds the smallest scene in which labels can appear: a spawner, a main camera, and a label
// holder under a canvas. Tests send hits through `popups`, read the newest label with `Last` and
// move play time on with `Play`.
class DamagePopupsTest : public TestSupport::FreshWorld
{
protected:
    DamagePopupsTest()
    {
        GameFlow::RegisterComponentTypes();
        DamagePopups::Connect();
        GameObject::Create("Spawner")->AddComponent<PrefabSpawner>();
        GameObject* eye = GameObject::Create("Camera");
        eye->AddComponent<Render::Camera>()->SetMain(true);  // at the origin, looking along +Z
        GameObject* ui = GameObject::Create("GameUI");
        ui->AddComponent<UI::RectTransform>();
        ui->AddComponent<UI::Canvas>();
        GameObject* holder = GameObject::Create("DamagePopups");
        holder->transform()->SetParent(ui->transform(), false);
        holder->AddComponent<UI::RectTransform>();
        popups = holder->AddComponent<DamagePopups>();
        // One frame passes here, so each test starts in a later frame than the one that built the
        // scene.
        World::Step();
    }
    // The source is static and outlives the fixture, so it is cleared to keep a later test from
    // reaching this test's holder.
    ~DamagePopupsTest() override { DamagePopupSide::SetSource(nullptr); }

    // New labels are added at the back. The list must not be empty, since `back()` on an empty
    // vector is undefined.
    DamagePopup* Last() const { return popups->ActivePopups().back().get(); }
    // Moves only the play-time objects on, by exactly the given seconds and without a world frame,
    // so a label's age is the sum of the calls.
    static void Play(float seconds)
    {
        GameStateManager::instance()->UpdatePlayUpdateables(seconds);
    }

    DamagePopups* popups = nullptr;
};

TEST_F(DamagePopupsTest, TheShotTypeComesFromHeadCriticalAndKill)
{
    struct Case
    {
        bool head, crit;
        int health;
        ShotType want;
    };
    for (const Case c :
         {Case{false, false, 5, ShotType::BODY_SHOT}, Case{true, false, 5, ShotType::HEAD_SHOT},
          Case{false, true, 5, ShotType::BODY_SHOT_CRIT},
          Case{true, false, 0, ShotType::HEAD_SHOT_KILL},
          Case{false, true, -3, ShotType::BODY_SHOT_CRIT_KILL},
          Case{true, true, 0, ShotType::HEAD_SHOT_CRIT_KILL}})
    {
        // The amount is 10 in every case, so only the head and critical flags and the health left
        // decide the type. A health of -3 counts as a kill just as 0 does.
        EXPECT_EQ(DamagePopupAssets::GetShotType(Change(10, c.health, c.head, c.crit)), c.want);
    }
}

TEST_F(DamagePopupsTest, AHeadShotKillShowsALargerLabelInItsStyle)
{
    ASSERT_EQ(DamagePopups::instance(), popups);
    // `NONE` leaves the type to be worked out from the hit: a headshot that leaves 0 health gives
    // `HEAD_SHOT_KILL`, whose style the colour is compared with below.
    popups->ShowPopup(Change(40, 0, true), 500, ShotType::NONE);
    ASSERT_EQ(popups->ActivePopups().size(), 1u);
    DamagePopup* label = Last();
    EXPECT_EQ(label->transform()->parent(), popups->transform());
    EXPECT_FLOAT_EQ(label->transform()->localScale().x, 1.6f);
    ASSERT_TRUE(label->damageText);
    EXPECT_TRUE(label->damageText->gameObject()->activeSelf());
    EXPECT_EQ(label->damageText->text(), "40");
    const auto* style = popups->assets()->GetPopupData(ShotType::HEAD_SHOT_KILL);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(label->damageText->color(), style->textColor);
    // A score of 500 was passed, yet a damage label keeps its score object off; the loot label in
    // the next test turns it on.
    EXPECT_FALSE(label->scoreObject->activeSelf());
    EXPECT_FLOAT_EQ(label->position().y, 1.0f);
}

TEST_F(DamagePopupsTest, TextsOfCriticalsLootAndEmptyHits)
{
    popups->ShowPopup(Change(57, 10, false, true), 0, ShotType::NONE);
    // A critical hit is enlarged by a size tag in front of the number, not by the transform, whose
    // scale stays at 1.
    EXPECT_EQ(Last()->damageText->text(), "<size=120%>57");
    EXPECT_FLOAT_EQ(Last()->transform()->localScale().x, 1.0f);

    // An explicit `LOOT_SHOT` overrides the type the hit would give: the 12 damage is left out and
    // the score of 250 is shown instead.
    popups->ShowPopup(Change(12, 10), 250, ShotType::LOOT_SHOT);
    EXPECT_FALSE(Last()->damageText->gameObject()->activeSelf());
    EXPECT_TRUE(Last()->scoreObject->activeSelf());
    EXPECT_EQ(Last()->scoreText->text(), "250");

    // No damage: a label without a damage text, also when damage is not to be shown.
    for (const bool show : {true, false})
    {
        HealthChangeDescriptor none = Change(0, 10);
        none.damageDescriptor.show = show;
        popups->ShowPopup(none, 0, ShotType::NONE);
        EXPECT_FALSE(Last()->damageText->gameObject()->activeSelf());
    }
    // Damage that is not to be shown shows nothing at all.
    const std::size_t before = popups->ActivePopups().size();
    HealthChangeDescriptor hidden = Change(9, 10);
    hidden.damageDescriptor.show = false;
    popups->ShowPopup(hidden, 0, ShotType::NONE);
    // The count is compared because no label is added here, and `Last` would return one from an
    // earlier call.
    EXPECT_EQ(popups->ActivePopups().size(), before);
}

TEST_F(DamagePopupsTest, AtMostEightLabelsAFrame)
{
    // All nine calls fall in the same frame, so the ninth is dropped and eight labels remain.
    for (int i = 0; i < 9; ++i)
    {
        popups->ShowPopup(Change(5, 10), 0, ShotType::NONE);
    }
    EXPECT_EQ(popups->ActivePopups().size(), 8u);
    World::Step();
    // The limit counts labels made in a frame, not labels alive: after one step the first eight
    // are still there and a ninth is accepted.
    popups->ShowPopup(Change(5, 10), 0, ShotType::NONE);
    EXPECT_EQ(popups->ActivePopups().size(), 9u);
}

TEST_F(DamagePopupsTest, ALabelRisesFadesAndGoesBackAfterASecondOfPlay)
{
    popups->ShowPopup(Change(5, 10), 0, ShotType::NONE);
    const Engine::Handle<DamagePopup> label(Last());
    // A quarter of the one-second life is used up, so 0.75 s is left and the alpha is about 0.996.
    // The fade starts slowly and does most of its work near the end.
    Play(0.25f);
    EXPECT_GT(label->position().y, 1.0f);
    // At 0.75 s left: 1 - 0.25^4.
    EXPECT_NEAR(label->group->alpha, 1.0f - 0.25f * 0.25f * 0.25f * 0.25f, 1e-5f);
    const float risen = label->position().y;
    // 0.25 + 0.7 = 0.95 s, still inside the second. The next call brings the sum to 1.05 s and
    // ends the label.
    Play(0.7f);
    EXPECT_GT(label->position().y, risen);
    EXPECT_TRUE(label->running());
    Play(0.1f);
    EXPECT_FALSE(label->running());
    EXPECT_TRUE(popups->ActivePopups().empty());
    EXPECT_FALSE(label->gameObject()->activeSelf());  // asleep in the pool

    // A point behind the camera ends its label at once.
    HealthChangeDescriptor behind = Change(5, 10);
    behind.damageDescriptor.hitPoint = {0, 1, -20};
    popups->ShowPopup(behind, 0, ShotType::NONE);
    // The label is accepted by `ShowPopup` and dropped by its first update, so even a hundredth of
    // a second is enough.
    Play(0.01f);
    EXPECT_TRUE(popups->ActivePopups().empty());
}

TEST_F(DamagePopupsTest, CleanupTheGameStatesAndTheEnemiesSideReachTheLevelsLabels)
{
    DamagePopups::Install();
    Constants::ZombieDef walker;
    walker.score = 7;
    DamagePopupSide::Source()->ShowPopup(Change(5, 10), walker);
    // The first call takes the zombie definition and the second a score of its own, so the newest
    // label reads 90 and not the walker's 7.
    DamagePopupSide::Source()->ShowScorePopup(Change(5, 10), 90, true);
    ASSERT_EQ(popups->ActivePopups().size(), 2u);
    EXPECT_EQ(Last()->scoreText->text(), "90");

    popups->Cleanup();
    EXPECT_TRUE(popups->ActivePopups().empty());

    // The game states clear them when play ends, before the kill camera and at a stage end.
    DamagePopupSide::Source()->ShowPopup(Change(5, 10), walker);
    ASSERT_EQ(popups->ActivePopups().size(), 1u);
    RunEffectsLink::Install();
    GameFlow::RunEffects::Source()->ClearDamagePopups();
    // The fixture's destructor clears only the popup source, so this second static source has to
    // be cleared by the test that installed it.
    GameFlow::RunEffects::SetSource(nullptr);
    EXPECT_TRUE(popups->ActivePopups().empty());
}

}  // namespace

namespace
{
TEST_F(DamagePopupsTest, AStatusLabelShowsItsPictureFromItsFirstFrameScaledForAHeadShot)
{
    // `assets()` gives read-only access, and the cast lets the test add a picture for one status
    // to the set in use.
    auto* set = const_cast<DamagePopupAssets*>(popups->assets());
    ASSERT_NE(set, nullptr);
    UI::Sprite* skull = UI::Sprite::Create("status_skull", {8.0f, 8.0f});
    set->statusSprites.push_back({DamagePopupAssets::PlayerStatus::HEADSHOT, skull});
    GameObject* zombie = GameObject::Create("Zombie");
    zombie->transform()->SetPosition({0, 1, 10});

    popups->AddSpriteEffect(*zombie, {0, 2, 0}, DamagePopupAssets::PlayerStatus::HEADSHOT);
    DamagePopup* label = Last();
    ASSERT_TRUE(label->image);
    EXPECT_EQ(label->image->sprite(), skull);
    EXPECT_FALSE(label->image->gameObject()->activeSelf()) << "hidden until its first frame";
    EXPECT_FALSE(label->damageText->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(label->transform()->localScale().x, popups->critScale);
    // The label stands at the zombie's position plus the offset: 1 + 2 = 3 in height.
    EXPECT_FLOAT_EQ(label->position().y, 3.0f);
    Play(0.1f);
    EXPECT_TRUE(label->image->gameObject()->activeSelf());

    // No picture was added for `FROZEN`, and the lookup reports the status by name.
    popups->AddSpriteEffect(*zombie, {}, DamagePopupAssets::PlayerStatus::FROZEN);
    EXPECT_TRUE(console.ContainsError("Missing sprite for player status: FROZEN"));
}

TEST_F(DamagePopupsTest, WithARenderMeshALabelIsPlacedOnTheMeshThroughTheInterfaceCamera)
{
    GameObject* mesh = GameObject::Create("Mesh");
    mesh->transform()->SetLocalPosition({1, 2, 0});
    // The width of 10 must not show in the result: the centre of the screen falls on the centre of
    // the mesh, so x is the mesh's own 1.
    mesh->transform()->SetLocalScale({10, 1, 5});
    popups->renderMesh = mesh;
    popups->uiCamera = GameObject::Create("UI camera")->AddComponent<Render::Camera>();
    // Straight ahead of the game camera: the centre of the screen.
    HealthChangeDescriptor ahead = Change(5, 10);
    ahead.damageDescriptor.hitPoint = {0, 0, 10};
    popups->ShowPopup(ahead, 0, ShotType::NONE);
    DamagePopup* label = Last();
    // The label gets its place on the mesh in an update, so some play time must pass; a thousandth
    // of a second leaves its rise next to nothing.
    Play(0.001f);
    const glm::vec3 at = label->transform()->localPosition();
    EXPECT_NEAR(at.x, 1.0f, 0.01f);
    EXPECT_NEAR(at.z, 0.0f, 1e-5f);
    EXPECT_TRUE(label->running());
}
}  // namespace
