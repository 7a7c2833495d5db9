/*
 * Checks materials, shader values, meshes, lines and scene settings by reading back what was set.
 * A renderer uses a shared material until its own is asked for, takes its bounds from its mesh or
 * line, and carries a property block beside the material. Global shader values and fog belong to
 * no object and last until the world is reset.
 */
#include "platform/render/Material.h"

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/render/Lighting.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"

namespace
{
using MaterialTest = TestSupport::FreshWorld;

TEST_F(MaterialTest, RenderersCopyTheirMaterialOnlyWhenAskedForTheirOwn)
{
    auto zombie = std::make_shared<Render::Material>("Zombie", "Standard");
    zombie->SetColor({1, 0, 0, 1});
    zombie->SetMainTexture(std::make_shared<Render::Texture>("zombie_suit", 512, 512));
    auto* a = Engine::GameObject::Create("a")->AddComponent<Render::MeshRenderer>();
    auto* b = Engine::GameObject::Create("b")->AddComponent<Render::MeshRenderer>();
    a->SetSharedMaterial(zombie);
    b->SetSharedMaterial(zombie);

    // The first call swaps the shared material for a private copy and later calls return that same
    // copy, so asking again must not stack another instance. The other renderer still holds the
    // original.
    Render::Material* own = a->material();
    ASSERT_NE(own, zombie.get());
    EXPECT_EQ(own->name(), "Zombie (Instance)");
    EXPECT_EQ(a->material(), own);
    own->SetColor({0, 1, 0, 1});
    own->EnableKeyword("FROZEN");
    EXPECT_EQ(zombie->color(), glm::vec4(1, 0, 0, 1));
    EXPECT_FALSE(zombie->IsKeywordEnabled("FROZEN"));
    EXPECT_EQ(b->sharedMaterial(), zombie);

    // A copy keeps the values and the variant.
    Render::Material copy(*own);
    EXPECT_EQ(copy.color(), glm::vec4(0, 1, 0, 1));
    // Colours and keywords are copied by value, but the texture is the same shared object in the
    // original, the instance and this copy.
    EXPECT_EQ(copy.mainTexture(), zombie->mainTexture());
    EXPECT_TRUE(copy.IsKeywordEnabled("FROZEN"));
    copy.DisableKeyword("FROZEN");
    EXPECT_TRUE(copy.shaderKeywords().empty());
}

TEST_F(MaterialTest, PropertyBlocksAndGlobalsByIdAndName)
{
    const int heat = Render::Shader::PropertyToID("heat");
    // A name keeps its id, so the id can stand in for the string; the damage value below is
    // written by id and read by name.
    EXPECT_EQ(Render::Shader::PropertyToID("heat"), heat);
    EXPECT_NE(Render::Shader::PropertyToID("cold"), heat);

    auto* r = Engine::GameObject::Create("z")->AddComponent<Render::MeshRenderer>();
    Render::MaterialPropertyBlock block;
    block.SetFloat(heat, 0.75f);
    r->SetPropertyBlock(block);
    Render::MaterialPropertyBlock read;
    r->GetPropertyBlock(read);
    EXPECT_FLOAT_EQ(read.GetFloat(heat), 0.75f);
    EXPECT_TRUE(r->HasPropertyBlock());

    Render::Shader::SetGlobalColor("_WNXQGS_VanHealthColor", {0, 1, 0, 1});
    Render::Shader::SetGlobalFloat(Render::Shader::PropertyToID("_WNXQGS_VanHealthDamage"), 0.4f);
    EXPECT_EQ(Render::Shader::GetGlobalColor("_WNXQGS_VanHealthColor"), glm::vec4(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage"), 0.4f);
    Render::RenderSettings::SetFog(true);
    // Globals would otherwise carry over into later work; after a reset an unset float reads as 0.
    Engine::World::Reset();
    EXPECT_FLOAT_EQ(Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage"), 0.0f);
    EXPECT_FALSE(Render::RenderSettings::fog());
}

TEST_F(MaterialTest, MeshesCheckTheirIndicesAndGiveTheRendererItsBounds)
{
    auto mesh = std::make_shared<Render::Mesh>();
    mesh->SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 4, 0}});
    EXPECT_TRUE(mesh->SetTriangles({0, 1, 2}));
    // Three vertices allow indices 0 to 2, so 3 is out of range, and two indices make no whole
    // triangle. Both calls leave the earlier list in place.
    EXPECT_FALSE(mesh->SetTriangles({0, 1, 3}));
    EXPECT_FALSE(mesh->SetTriangles({0, 1}));
    EXPECT_EQ(mesh->triangles().size(), 3u);
    EXPECT_TRUE(console.ContainsError("mesh triangles refused"));

    auto* go = Engine::GameObject::Create("ring");
    go->transform()->SetPosition({10, 0, 0});
    go->AddComponent<Render::MeshFilter>()->SetMesh(mesh);
    auto* r = go->AddComponent<Render::MeshRenderer>();
    // The points span (0, 0, 0) to (2, 4, 0), a centre of (1, 2, 0), and the object's x of 10
    // moves it to 11.
    EXPECT_EQ(r->bounds().center, glm::vec3(11, 2, 0));
    EXPECT_EQ(r->bounds().size, glm::vec3(2, 4, 0));
}

TEST_F(MaterialTest, LineRenderersKeepTheirPointsWithinLimits)
{
    auto* line = Engine::GameObject::Create("beam")->AddComponent<Render::LineRenderer>();
    line->SetPositions({{0, 0, 0}, {0, 0, 10}});
    line->SetWidths(0.2f, 0.1f);
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_EQ(line->GetPosition(1), glm::vec3(0, 0, 10));
    EXPECT_EQ(line->bounds().center, glm::vec3(0, 0, 5));
    // 1 << 20 is 1048576 points, over the limit, so the count is clamped and an error logged
    // rather than the call ignored.
    line->SetPositionCount(1 << 20);
    EXPECT_EQ(line->positionCount(), static_cast<int>(Render::LineRenderer::kMaxPositions));
    EXPECT_TRUE(console.ContainsError("line position count"));

    Render::RenderTexture big(100000, 64, 12);
    EXPECT_EQ(big.width(), Render::Texture::kMaxSize);
    EXPECT_EQ(big.depth(), 0);
    EXPECT_TRUE(console.ContainsError("of 100000x64 is out of range"));
    EXPECT_TRUE(console.ContainsError("render texture depth 12 refused"));
}

TEST_F(MaterialTest, ImagePassesAndLightsTakeSceneSettings)
{
    auto* go = Engine::GameObject::Create("camera");
    auto* pass = go->AddComponent<Render::ImagePass>();
    EXPECT_TRUE(pass->SetSceneProperty("scaleFactor", "4"));
    EXPECT_FALSE(pass->SetSceneProperty("scaleFactor", "big"));
    EXPECT_FLOAT_EQ(pass->GetSetting("scaleFactor"), 4.0f);
    auto* light = go->AddComponent<Render::Light>();
    EXPECT_TRUE(light->SetSceneProperty("type", "spot"));
    EXPECT_TRUE(light->SetSceneProperty("color", "1,0.5,0,1"));
    // The short text is refused as a whole, so the color set just before survives, as the last
    // check shows.
    EXPECT_FALSE(light->SetSceneProperty("color", "1,0.5"));
    EXPECT_FALSE(light->SetSceneProperty("range", "-3"));
    EXPECT_EQ(light->type, Render::LightType::Spot);
    EXPECT_EQ(light->color, glm::vec4(1, 0.5f, 0, 1));
}

}  // namespace
