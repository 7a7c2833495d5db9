// The area-effect visuals scaling their systems to an effect radius, and the zombie's locator
// beam turning to the camera and fading out.

#include "effects/AreaEffectVFX.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;

// Build puts together an effect with its child systems, and System reads a child back, so each
// test can compare what a blast wrote into the systems with the radius it was given.
class AreaEffectVFXTest : public TestSupport::FreshWorld
{
protected:
    // An inactive object with one child system per name; the component wakes on activation,
    // once the scene's properties are given.
    template <class T>
    T* Build(std::initializer_list<std::pair<const char*, const char*>> properties,
             std::initializer_list<const char*> children)
    {
        GameObject* go = GameObject::Create("Effect");
        go->SetActive(false);
        // With playOnAwake off here and on the children, activation starts none of them, so a
        // system found playing later was started by the effect.
        go->AddComponent<Particles::ParticleSystem>()->playOnAwake = false;
        for (const char* child : children)
        {
            GameObject* c = GameObject::Create(child);
            // The children are in place before the properties are set, because the property values
            // name them.
            c->transform()->SetParent(go->transform(), false);
            c->AddComponent<Particles::ParticleSystem>()->playOnAwake = false;
        }
        T* fx = go->AddComponent<T>();
        for (const auto& [key, value] : properties)
        {
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // this function returns a pointer. The key in the message tells which property was
            // refused.
            EXPECT_TRUE(fx->SetSceneProperty(key, value)) << key;
        }
        go->SetActive(true);
        return fx;
    }
    // The child must be one of the names passed to Build. It is looked up anew on each call, so
    // the tests need not keep pointers to the systems.
    static Particles::ParticleSystem* System(const Engine::Component& fx, const char* child)
    {
        return fx.transform()->Find(child)->gameObject()->GetComponent<Particles::ParticleSystem>();
    }
};

// For radius 2.5 the ring's shape radius and the dust's size become 2.5, while the ground fire and
// the dome take twice the radius, 5.
TEST_F(AreaEffectVFXTest, AFireBlastScalesItsRingAndSizesToTheRadiusAndReplaysThem)
{
    auto* fire = Build<AOEFireVFX>({{"root", "Root"},
                                    {"fireRing", "Ring"},
                                    {"groundFire", "Ground"},
                                    {"groundDust", "Dust"},
                                    {"fireDome", "Dome"}},
                                   {"Root", "Ring", "Ground", "Dust", "Dome"});
    // Switched off beforehand, so that finding it active afterwards shows Explode itself switching
    // it on.
    System(*fire, "Root")->gameObject()->SetActive(false);
    fire->Explode(2.5f, 3);
    EXPECT_TRUE(System(*fire, "Root")->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(System(*fire, "Ring")->shapeRadius, 2.5f);
    EXPECT_FLOAT_EQ(System(*fire, "Ground")->startSize, 5.0f);
    EXPECT_FLOAT_EQ(System(*fire, "Dust")->startSize, 2.5f);
    EXPECT_FLOAT_EQ(System(*fire, "Dome")->startSize, 5.0f);
    EXPECT_TRUE(fire->coreParticleSystem->isPlaying());
    // "Ring" is a child that exists, so the refusal comes from the unknown key and not from the
    // value.
    EXPECT_FALSE(fire->SetSceneProperty("snow", "Ring")) << "not a system of the fire";

    // The kinds keep the radius, not the level: the event replays the radius and the base level.
    System(*fire, "Ring")->shapeRadius = 0;
    // The ring was just zeroed, so the 2.5 can only come from the radius kept by the first blast.
    // The level falls from 3 back to 1.
    fire->Explode();
    EXPECT_FLOAT_EQ(System(*fire, "Ring")->shapeRadius, 2.5f);
    EXPECT_EQ(fire->level(), 1);
}

// Here the ground takes the radius once, 4, where the fire's ground takes it twice. Both rings get
// 4 and the dome 8.
TEST_F(AreaEffectVFXTest, ADiseaseBlastLooksLikePoison)
{
    auto* disease = Build<AOEFDiseaseVFX>(
        {{"ring", "A"}, {"ring2", "B"}, {"ground", "C"}, {"groundDust", "D"}, {"dome", "E"}},
        {"A", "B", "C", "D", "E"});
    disease->Explode(4.0f, 1);
    EXPECT_FLOAT_EQ(System(*disease, "A")->shapeRadius, 4.0f);
    EXPECT_FLOAT_EQ(System(*disease, "B")->shapeRadius, 4.0f);
    EXPECT_FLOAT_EQ(System(*disease, "C")->startSize, 4.0f);
    EXPECT_FLOAT_EQ(System(*disease, "E")->startSize, 8.0f);
}

TEST_F(AreaEffectVFXTest, ARocketBlastShowsTheObjectOfItsLevelCappedAtTheLast)
{
    auto* rocket = Build<AOERocketVFX>(
        {{"radiusCircle", "Ring"}, {"radiusToSize", "Flash"}, {"levels", "L1;L2;L3"}},
        {"Ring", "Flash", "L1", "L2", "L3"});
    // Fatal, because the checks below index up to 2. The semicolons split the one property value
    // into three objects.
    ASSERT_EQ(rocket->vfxLevels.size(), 3u);
    // Level 5 exceeds the three objects, so the last one, index 2, is shown alone.
    rocket->Explode(6.0f, 5);
    EXPECT_FLOAT_EQ(System(*rocket, "Ring")->shapeRadius, 6.0f);
    EXPECT_FLOAT_EQ(System(*rocket, "Flash")->startSize, 6.0f);
    EXPECT_FALSE(rocket->vfxLevels[0]->activeSelf());
    EXPECT_FALSE(rocket->vfxLevels[1]->activeSelf());
    EXPECT_TRUE(rocket->vfxLevels[2]->activeSelf());
    // A second blast at a lower level must also hide the object left showing by the first. Level 0
    // gives index 0.
    rocket->Explode(6.0f, 0);
    EXPECT_TRUE(rocket->vfxLevels[0]->activeSelf());
    EXPECT_FALSE(rocket->vfxLevels[2]->activeSelf());
}

TEST_F(AreaEffectVFXTest, TheLocatorBeamFacesTheCameraAndFadesOutToBlackThenSwitchesOff)
{
    GameObject* locator = GameObject::Create("Locator");
    locator->SetActive(false);
    GameObject* beam = GameObject::Create("Beam");
    beam->transform()->SetParent(locator->transform(), false);
    beam->AddComponent<Render::MeshRenderer>();
    auto* fx = locator->AddComponent<ZombieLocatorEffect>();
    ASSERT_TRUE(fx->SetSceneProperty("beam", "Beam"));
    locator->SetActive(true);
    EXPECT_EQ(fx->beamColor(), fx->onColor);

    GameObject* cam = GameObject::Create("Camera");
    // Seen from the beam at the origin the camera lies along +X, which is a yaw of 90 degrees. Its
    // height of 30 would tilt the beam if it were not left out, hence the pitch of 0 below.
    cam->transform()->SetPosition({10, 30, 0});
    fx->UpdateCameraLook(*cam->transform());
    EXPECT_NEAR(beam->transform()->eulerAngles().y, 90.0f, 1e-3f);
    EXPECT_NEAR(beam->transform()->eulerAngles().x, 0.0f, 1e-3f) << "a turn about the vertical";

    fx->DeactivateBeam();
    Engine::World::RunFrames(15);  // half of the second at 30 frames a second
    const glm::vec4 half = fx->beamColor();
    // One frame is 1/30 of the fade, about 0.033, so the tolerance admits being a frame early or
    // late.
    EXPECT_NEAR(half.g, 0.5f, 0.05f);
    // 15 + 16 makes 31 frames, one past the full second, so the frame that ends the fade and
    // switches the object off has run.
    Engine::World::RunFrames(16);
    EXPECT_FALSE(locator->activeSelf());

    // Activation has to undo the finished fade. Otherwise the beam would come back black, or go on
    // fading.
    locator->SetActive(true);
    EXPECT_EQ(fx->beamColor(), fx->onColor) << "shown again at its full colour";
    EXPECT_FALSE(fx->isFading());
}
}  // namespace
