// The HUD's marks: the ring reticle's mesh, the range disc, the reticle switcher and the star
// rows that show or reward their stars one by one.

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "enemies/ThiefBase.h"
#include "game/DamageDescriptor.h"
#include "game/InstantiationData.h"
#include "hud/HUDVanHealth.h"
#include "hud/HealthBars.h"
#include "platform/ui/Canvas.h"
#include "hud/MeshReticle.h"
#include "hud/ProgressMarks.h"
#include "data/RunHooks.h"
#include "platform/engine/Handle.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Ostrel::WNX::MeshReticle;

// Builds small HUD objects in code, with no scene file. Time moves when a test steps the world.
class HudMarksTest : public TestSupport::FreshWorld
{
protected:
    // The renderer starts off, so finding it on later proves that SetReticleSize switched it on.
    // The width goes in before the size, because the size call works out the section count from
    // both.
    static MeshReticle& Ring(float radius, float width)
    {
        GameObject* o = GameObject::Create("Range");
        o->AddComponent<Render::MeshFilter>();
        o->AddComponent<Render::MeshRenderer>()->SetEnabled(false);
        auto* ring = o->AddComponent<MeshReticle>();
        ring->ringWidth = width;
        ring->SetReticleSize(radius);
        return *ring;
    }
    static bool RendererOn(const MeshReticle& ring)
    {
        return ring.gameObject()->GetComponent<Render::MeshRenderer>()->enabled();
    }
    static GameObject* Child(GameObject* parent, const std::string& name)
    {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetParent(parent->transform());
        return o;
    }
    // A row of `n` stars, each an image, under a new object.
    static FE::UIProgressStars& Row(int n)
    {
        GameObject* root = GameObject::Create("Stars");
        // The object stays off until the star paths are set, so the row is switched on with its
        // stars already known. Row(3) hands over "Star1;Star2;Star3".
        root->SetActive(false);
        std::string paths;
        for (int i = 0; i < n; ++i)
        {
            const std::string name = "Star" + std::to_string(i + 1);
            Child(root, name)->AddComponent<UI::Image>();
            paths += (i > 0 ? ";" : "") + name;
        }
        auto* row = root->AddComponent<FE::UIProgressStars>();
        EXPECT_TRUE(row->SetSceneProperty("stars", paths));
        root->SetActive(true);
        return *row;
    }
    // Turns seconds into frames of a thirtieth of a second, rounded to the nearest: 0.1 s is 3
    // steps, and 0.15 s, which is 4.5 frames, becomes 5. The star test counts on these sums.
    static void Seconds(float s)
    {
        for (int i = 0; i < static_cast<int>(std::lround(s * 30.0f)); ++i)
        {
            Engine::World::Step();
        }
    }
};

TEST_F(HudMarksTest, ARingOfRadius2AndWidth04Has28QuadsAndFourCrossMarks)
{
    MeshReticle& ring = Ring(2, 0.4f);
    EXPECT_EQ(ring.quadSections, 7);  // floor(floor(2 pi 2 / 0.4) / 4)
    EXPECT_EQ(ring.uvCount, 28);
    EXPECT_FLOAT_EQ(ring._uvSizeX, 1.0f);
    ASSERT_TRUE(ring.mesh());
    const Render::Mesh& mesh = *ring.mesh();
    EXPECT_EQ(mesh.name(), "Range_mesh");
    ASSERT_EQ(mesh.vertices().size(), (28u + 4u) * 4u);
    EXPECT_EQ(mesh.triangles().size(), (28u + 4u) * 6u);
    EXPECT_EQ(mesh.normals().size(), mesh.vertices().size());
    EXPECT_TRUE(RendererOn(ring));
    EXPECT_EQ(ring.gameObject()->GetComponent<Render::MeshFilter>()->mesh(), ring.mesh());

    // The first quad is the ring at 0 degrees from the right axis, then its cross mark, which
    // runs from half the inner radius to the inner radius.
    const auto& v = mesh.vertices();
    // The inner edge is the radius less the width, 2 - 0.4 = 1.6, and corners 0 and 2 of a quad
    // lie on the inner and outer edge. Quads share no vertices, so the cross mark begins at vertex
    // 4 and spans 0.8 to 1.6.
    EXPECT_NEAR(glm::length(v[0]), 1.6f, 1e-5f);
    EXPECT_NEAR(glm::length(v[2]), 2.0f, 1e-5f);
    EXPECT_NEAR(v[0].x, 1.6f, 1e-5f);
    EXPECT_NEAR(glm::length(v[4]), 0.8f, 1e-5f);
    EXPECT_NEAR(glm::length(v[6]), 1.6f, 1e-5f);
    for (const glm::vec3& p : v)
    {
        EXPECT_NEAR(p.y, 0.0f, 1e-6f) << "a flat ring about the up axis";
    }
    // The cross marks sit at the quarters: quads 0, 7, 14 and 21 of the ring.
    const std::size_t quarter = (7u + 1u) * 4u;  // seven ring quads and one cross mark further
    // Vertex 32 is a quarter turn on from vertex 0, so its inner radius of 1.6 now lies along z
    // instead of x. Taking the absolute value lets the ring run round either way.
    EXPECT_NEAR(std::abs(v[quarter].z), 1.6f, 1e-4f);
    EXPECT_NEAR(glm::length(v[quarter + 4]), 0.8f, 1e-5f);
    EXPECT_NEAR(mesh.bounds().size.x, 2.2f, 1e-5f);
}

TEST_F(HudMarksTest, ARingTooSmallForItsWidthSwitchesTheRendererOffAndKeepsItsMesh)
{
    MeshReticle& ring = Ring(2, 0.4f);
    const auto mesh = ring.mesh();
    ring.SetReticleSize(0.2f);
    // The circumference of 1.26 over a width of 0.4 gives 3 whole sections, too few to put one in
    // each quarter: floor(3 / 4) is 0.
    EXPECT_EQ(ring.quadSections, 0);
    EXPECT_FALSE(RendererOn(ring));
    EXPECT_EQ(ring.mesh(), mesh);
    EXPECT_EQ(mesh->vertices().size(), 128u) << "the mesh is left as it was";

    // Growing again rebuilds the same mesh; a forced draw makes a new one.
    ring.SetReticleSize(3);
    EXPECT_TRUE(RendererOn(ring));
    EXPECT_EQ(ring.mesh(), mesh);
    EXPECT_EQ(ring.quadSections, 11);  // floor(floor(47.12) / 4)
    ring.ForceDrawRing();
    EXPECT_NE(ring.mesh(), mesh);
    EXPECT_EQ(ring.gameObject()->GetComponent<Render::MeshFilter>()->mesh(), ring.mesh());

    // Without cross marks or equal sections the set count stays.
    ring.useCrossMark = false;
    ring.equalizeSectionsToWidth = false;
    ring.quadSections = 3;
    ring.Refresh();
    // 3 sections in four quarters are 12 quads, and with the cross marks off nothing is added: 48
    // vertices. With equal sections on, radius 3 would give 11 a quarter again.
    EXPECT_EQ(ring.mesh()->vertices().size(), 12u * 4u);
}

TEST_F(HudMarksTest, TheRangeDiscAndPulseTakeTheRadiusAndTheSwitcherShowsOneReticle)
{
    GameObject* o = GameObject::Create("Trap");
    o->SetActive(false);
    auto* projector = o->AddComponent<Render::Projector>();
    auto* pulse = Child(o, "Pulse")->AddComponent<Particles::ParticleSystem>();
    auto* range = o->AddComponent<RangeIndicator>();
    EXPECT_TRUE(range->SetSceneProperty("pulse", "Pulse"));
    o->SetActive(true);
    range->Configure(4.5f);
    EXPECT_FLOAT_EQ(projector->orthographicSize, 4.5f);
    EXPECT_FLOAT_EQ(pulse->shapeRadius, 4.5f);

    GameObject* tool = GameObject::Create("Switcher");
    tool->SetActive(false);
    GameObject* marks[] = {Child(tool, "A"), Child(tool, "B"), Child(tool, "C")};
    auto* label = Child(tool, "Label")->AddComponent<UI::Text>();
    auto* switcher = tool->AddComponent<ReticleSwitcher>();
    EXPECT_TRUE(switcher->SetSceneProperty("reticles", "A;B;C"));
    EXPECT_TRUE(switcher->SetSceneProperty("selectedText", "Label"));
    tool->SetActive(true);
    // One frame lets the switcher make its first choice: reticle 0 is active and the others go
    // off.
    Engine::World::Step();
    EXPECT_TRUE(marks[0]->activeSelf());
    EXPECT_FALSE(marks[1]->activeSelf());
    switcher->NextReticle();
    switcher->NextReticle();
    EXPECT_TRUE(marks[2]->activeSelf());
    EXPECT_FALSE(marks[0]->activeSelf());
    // The label shows the index counted from 0, so the third reticle reads "2"; one more step
    // wraps round to 0.
    EXPECT_EQ(label->text(), "2");
    switcher->NextReticle();
    EXPECT_EQ(switcher->selectedId, 0);
    EXPECT_TRUE(marks[0]->activeSelf());
}

TEST_F(HudMarksTest, StarsShowOneByOneAfterTheStartDelayAndAWrongRowIgnoresEverything)
{
    FE::UIProgressStars& row = Row(3);
    row.ShowStars(2);
    Seconds(0.1f);
    // The first star is due at 0.2 s and the next 0.1 s later. The checks fall on frames 3, 8 and
    // 11, which are 0.1, 0.27 and 0.37 s, so they give 0, 1 and 2 stars with a margin on both
    // sides.
    EXPECT_EQ(row.shownStars(), 0);
    Seconds(0.15f);  // past 0.2 s
    EXPECT_EQ(row.shownStars(), 1);
    Seconds(0.1f);  // past 0.3 s
    EXPECT_EQ(row.shownStars(), 2);
    Seconds(0.5f);
    EXPECT_EQ(row.shownStars(), 2);

    // Rewards keep their wider gap; a count above 3 rewards 3; a reset stops the sequence.
    row.Reset();
    row.RewardStars(5);
    Seconds(0.25f);
    EXPECT_EQ(row.shownStars(), 1);
    Seconds(0.3f);
    EXPECT_EQ(row.shownStars(), 2);
    // The reset comes while the third star is still due, so a second with no star proves that the
    // pending sequence was stopped and not merely hidden.
    row.Reset();
    Seconds(1);
    EXPECT_EQ(row.shownStars(), 0);

    row.SetStars(2);
    EXPECT_EQ(row.shownStars(), 2);
    row.SetStars(0);
    EXPECT_EQ(row.shownStars(), 0);

    // A row of four takes neither the direct set nor the timed show, so its count is still 0 after
    // a full second.
    FE::UIProgressStars& four = Row(4);
    four.SetStars(3);
    four.ShowStars(3);
    Seconds(1);
    EXPECT_EQ(four.shownStars(), 0);
}

// The horde as the wave marker reads it: on its third wave.
class ThirdWave final : public Constants::RunHorde
{
public:
    std::int32_t CurrentWaveIndex() const override { return 2; }
    void CustomWave(std::int32_t) override {}
};

TEST_F(HudMarksTest, AWaveMarkerShowsItsOffersAndIsCrossedOutOnceCompleted)
{
    ThirdWave horde;
    // The source is a bare pointer to a local object, so it must be cleared again before the horde
    // goes out of scope.
    Constants::RunHorde::SetSource(&horde);
    GameObject* o = GameObject::Create("Marker");
    o->SetActive(false);
    auto* label = Child(o, "Label")->AddComponent<UI::Text>();
    GameObject* tools = Child(o, "Tools");
    GameObject* wheel = Child(o, "Wheel");
    GameObject* done = Child(o, "Done");
    auto* dimmer = Child(o, "Dim")->AddComponent<UI::CanvasGroup>();
    auto* cross = Child(o, "Cross")->AddComponent<UI::Image>();
    auto* marker = o->AddComponent<FE::WaveMarker>();
    for (const auto& [key, path] : {std::pair{"waveLabel", "Label"}, {"hasTools", "Tools"},
                                    {"hasWheel", "Wheel"}, {"completed", "Done"},
                                    {"dimmer", "Dim"}, {"crossOut", "Cross"}})
    {
        EXPECT_TRUE(marker->SetSceneProperty(key, path)) << key;
    }
    o->SetActive(true);
    marker->Configure(true, false, 1);
    EXPECT_EQ(label->text(), "2");
    EXPECT_TRUE(tools->activeSelf());
    EXPECT_FALSE(wheel->activeSelf());
    EXPECT_TRUE(done->activeSelf()) << "wave 2 is behind the horde's third";
    // Index 2 is the wave the horde is on, and a wave counts as completed when its index is below
    // that. ShowCompleted then marks it by hand: the mark comes on at once and the cross fills
    // from 0 to 1 within half a second.
    marker->Configure(false, true, 2);
    EXPECT_FALSE(done->activeSelf());
    marker->ShowCompleted();
    EXPECT_TRUE(done->activeSelf());
    EXPECT_FLOAT_EQ(cross->fillAmount(), 0.0f);
    Seconds(0.5f);
    EXPECT_FLOAT_EQ(cross->fillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(dimmer->alpha, 1.0f);
    Constants::RunHorde::SetSource(nullptr);

    // A stage pip without a scene shows the pip alone.
    GameObject* p = GameObject::Create("Pip");
    p->SetActive(false);
    auto* large = Child(p, "Large")->AddComponent<UI::Image>();
    auto* pipIcon = Child(p, "Pip")->AddComponent<UI::Image>();
    auto* pip = p->AddComponent<FE::StageProgressPip>();
    EXPECT_TRUE(pip->SetSceneProperty("largeIcon", "Large"));
    EXPECT_TRUE(pip->SetSceneProperty("pipIcon", "Pip"));
    p->SetActive(true);
    pip->Configure("");
    EXPECT_TRUE(pipIcon->enabled());
    EXPECT_FALSE(large->enabled());
    pip->ShowLargeIcon("Docks");
    EXPECT_TRUE(large->enabled());
    EXPECT_FALSE(pipIcon->enabled());
}

TEST_F(HudMarksTest, TheCommonBarEasesTowardItsValueAndSnapsWithinTheThreshold)
{
    GameObject* o = GameObject::Create("Common");
    o->SetActive(false);
    auto* image = Child(o, "Bar")->AddComponent<UI::Image>();
    auto* bar = o->AddComponent<FE::GlobalHealthBar>();
    EXPECT_TRUE(bar->SetSceneProperty("bar", "Bar"));
    o->SetActive(true);
    Engine::World::Step();
    EXPECT_FLOAT_EQ(bar->barWidthNormalized(), 1.0f);
    bar->UpdateView(0.5f, false);
    Engine::World::Step();
    // A thirtieth of the gap a frame at 30 frames a second.
    EXPECT_NEAR(bar->barWidthNormalized(), 1.0f - 0.5f / 30.0f, 1e-4f);
    EXPECT_NEAR(image->fillAmount(), bar->barWidthNormalized(), 1e-6f);
    int frames = 1;
    // The gap shrinks to 29/30 of itself a frame, so starting at 0.5 it drops under 0.01 after
    // about 116 frames. The exact comparison can end the loop in that time because the bar then
    // takes the target value itself; the limit of 1000 keeps a bar that does not settle from
    // hanging the run.
    while (bar->barWidthNormalized() != 0.5f && frames < 1000)
    {
        Engine::World::Step();
        ++frames;
    }
    EXPECT_GT(frames, 60);
    EXPECT_LT(frames, 120) << "it snaps once within 0.01";
    // The second argument skips the easing, and a value of 7 is cut to a full bar.
    bar->UpdateView(7, true);
    EXPECT_FLOAT_EQ(bar->barWidthNormalized(), 1.0f);
}

TEST_F(HudMarksTest, AWorldBarShowsForTwoSecondsAfterEachHitAndNeverBelowItsMinimum)
{
    GameObject* body = GameObject::Create("Pawn");
    auto* pawn = body->AddComponent<ThiefBase>();
    pawn->health = 5;
    pawn->maxHealth = 100;
    GameObject* o = GameObject::Create("Bar");
    o->SetActive(false);
    auto* group = o->AddComponent<UI::CanvasGroup>();
    auto* mask = Child(o, "Fill")->AddComponent<UI::Image>();
    auto* bar = o->AddComponent<FE::HealthBar>();
    EXPECT_TRUE(bar->SetSceneProperty("fill_mask", "Fill"));
    EXPECT_TRUE(bar->SetSceneProperty("bar_color", "1,0,0,1/0,1,0,1"));
    o->SetActive(true);
    InstantiationData data;
    data.Add(InstantiationDataType::Pawn, Engine::Handle<Pawn>(pawn));
    bar->Configure(data);
    Engine::World::Step();
    // 5 of 100 would fill 0.05; the bar shows its minimum of 0.15, so a nearly dead pawn still has
    // a visible bar.
    EXPECT_FLOAT_EQ(mask->fillAmount(), 0.15f);
    EXPECT_FLOAT_EQ(group->alpha, 0.0f) << "hidden until a change";

    const HealthChangeDescriptor hit{};
    bar->OnPawnHealthChange(hit);
    // The second hit, a second after the first, starts the two seconds anew. At 1.9 s after it the
    // bar is fully shown though 2.9 s have passed since the first; at 2.1 s it is fading and at
    // 2.4 s it is gone.
    Seconds(1);
    bar->OnPawnHealthChange(hit);
    Seconds(1.9f);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    Seconds(0.2f);
    EXPECT_GT(group->alpha, 0.0f);
    EXPECT_LT(group->alpha, 1.0f);
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);

    // Its pawn gone, the bar leaves: back to its pool, or destroyed when it came from none.
    const Engine::Handle<GameObject> left(o);
    Engine::Destroy(body);
    Engine::World::Step();
    Engine::World::Step();
    // The handle was taken before the pawn went, because the bar may destroy itself: a handle then
    // reads null, while the raw pointer would dangle.
    EXPECT_TRUE(left.get() == nullptr || !left->activeInHierarchy());
}

}  // namespace
