/*
 * Checks the curves that shape movement over off-mesh links, from choosing a kind by area number
 * to reading speed and height along the link. Curves come from built-in values that a text file
 * can replace line by line, and are evaluated by interpolating between keys. The last two tests
 * cover the zipline's cable mesh and the scene properties that supply a link's kind and cable
 * points.
 */
#include <gtest/gtest.h>

#include "enemies/OffMeshLinks.h"
#include "platform/engine/Resources.h"
#include "platform/render/Renderer.h"
#include "support/ConsoleRecorder.h"

namespace
{
using Kind = OffMeshLinkCurvesType;

TEST(OffMeshLinksTest, AreasTwoToNineNameTheKindsEveryOtherAreaIsAuto)
{
    const std::pair<int, Kind> table[] = {
        {0, Kind::Auto},    {1, Kind::Auto},          {2, Kind::Drop2m},     {3, Kind::Scramble2m},
        {4, Kind::Zipline}, {5, Kind::Vault1m},       {6, Kind::JumpAcross}, {7, Kind::SpringJump},
        {8, Kind::Jump2m},  {9, Kind::ExitLevelDive}, {10, Kind::Auto},      {-1, Kind::Auto}};
    for (const auto& [area, kind] : table)
    {
        EXPECT_EQ(OffMeshLinkCurvesAsset::GetTypeForArea(area), kind) << area;
    }
    OffMeshLinkCurvesData data;
    // Auto has no curves of its own, and a number outside the enum must be refused rather than
    // used to look one up.
    EXPECT_FALSE(OffMeshLinkCurvesAsset::Level().GetData(Kind::Auto, data));
    EXPECT_FALSE(OffMeshLinkCurvesAsset::Level().GetData(static_cast<Kind>(42), data));
    for (int k = 1; k <= 8; ++k)
    {
        ASSERT_TRUE(OffMeshLinkCurvesAsset::Level().GetData(static_cast<Kind>(k), data)) << k;
        EXPECT_GT(data.speed.Evaluate(0.0f), 0.0f) << k;
        EXPECT_EQ(data.height.Evaluate(1.0f), 0.0f) << k;  // lands on the line's end
    }
}

// The shipped curves file holds the built-in values; a malformed line is logged and leaves
// just its curve built-in.
TEST(OffMeshLinksTest, TheCurvesFileOverridesCurvesLineByLine)
{
    const auto text = Engine::Resources::LoadText("data/OffMeshLinkCurves.assets");
    ASSERT_TRUE(text);
    const OffMeshLinkCurvesAsset shipped = OffMeshLinkCurvesAsset::Parse(*text);
    const OffMeshLinkCurvesAsset& builtIn = OffMeshLinkCurvesAsset::BuiltIn();
    for (int k = 1; k <= 8; ++k)
    {
        OffMeshLinkCurvesData a, b;
        ASSERT_TRUE(shipped.GetData(static_cast<Kind>(k), a));
        ASSERT_TRUE(builtIn.GetData(static_cast<Kind>(k), b));
        // Keys are compared exactly, so tuning a curve in the file without changing the built-in
        // one to match fails here.
        EXPECT_EQ(a.speed.keys, b.speed.keys) << k;
        EXPECT_EQ(a.height.keys, b.height.keys) << k;
    }

    TestSupport::ConsoleRecorder console;
    const OffMeshLinkCurvesAsset parsed = OffMeshLinkCurvesAsset::Parse(
        "# comment\n"
        "vault1m speed 0,3 1,4\n"
        "vault1m height 0,0 x,1\n"  // bad key
        "drop2m speed 1,1 0,2\n"    // keys out of order
        "zipline height\n"          // no keys
        "jumpAcross width 0,1\n"    // no such curve
        "wallRun speed 0,1\n");     // no such kind
    // Halfway between the keys 0,3 and 1,4 the speed is 3.5, which shows that the good line took
    // effect.
    EXPECT_EQ(parsed.vault1m.speed.Evaluate(0.5f), 3.5f);
    // One bad key rejects its whole line: the valid 0,0 before it is not kept, and the speed line
    // of the same kind still counts.
    EXPECT_EQ(parsed.vault1m.height.keys, builtIn.vault1m.height.keys);
    EXPECT_EQ(parsed.drop2m.speed.keys, builtIn.drop2m.speed.keys);
    EXPECT_EQ(parsed.zipline.height.keys, builtIn.zipline.height.keys);
    EXPECT_EQ(parsed.jumpAcross.speed.keys, builtIn.jumpAcross.speed.keys);
    std::size_t warnings = 0;
    for (const auto& line : console.lines)
    {
        warnings += line.text.find("OffMeshLinkCurves: line") != std::string::npos ? 1 : 0;
    }
    // Five lines are malformed; the # line and the good speed line log nothing.
    EXPECT_EQ(warnings, 5u);
}

TEST(OffMeshLinksTest, CurvesRunStraightBetweenKeysAndFlatBeyondThem)
{
    const LinkCurve curve{{{0.0f, 1.0f}, {0.5f, 3.0f}, {1.0f, 2.0f}}};
    EXPECT_EQ(curve.Evaluate(-1.0f), 1.0f);
    // Halfway from 1 to 3 gives 2; at 0.75, halfway from 3 down to 2, the result is 2.5.
    EXPECT_EQ(curve.Evaluate(0.25f), 2.0f);
    EXPECT_EQ(curve.Evaluate(0.75f), 2.5f);
    EXPECT_EQ(curve.Evaluate(2.0f), 2.0f);
    // A curve without keys evaluates to 0.
    EXPECT_EQ(LinkCurve{}.Evaluate(0.5f), 0.0f);
}

TEST(OffMeshLinksTest, ZipLineCableIsASquareTubeOfEightVerticesASegment)
{
    // A segment needs two points, so an empty list or a single point gives no mesh.
    EXPECT_EQ(OffMeshLinkTweaks::GenerateZipLineMesh({}), nullptr);
    EXPECT_EQ(OffMeshLinkTweaks::GenerateZipLineMesh({{1, 2, 3}}), nullptr);
    const auto mesh = OffMeshLinkTweaks::GenerateZipLineMesh({{0, 5, 0}, {0, 3, 10}, {4, 0, 20}});
    ASSERT_NE(mesh, nullptr);
    // Three points make two segments: 2 x 8 vertices, and 2 segments x 4 sides x 2 triangles x 3
    // indices = 48.
    ASSERT_EQ(mesh->vertices().size(), 16u);
    ASSERT_EQ(mesh->triangles().size(), 48u);
    // Start up-left, start up-right, end up-left, ... of the first segment.
    const auto& v = mesh->vertices();
    // Corners are shifted by 0.02 along x and y whatever the segment's slope, so (0, 5, 0) gives
    // (-0.02, 5.02, 0).
    EXPECT_EQ(v[0], glm::vec3(-0.02f, 5.02f, 0));
    EXPECT_EQ(v[1], glm::vec3(0.02f, 5.02f, 0));
    EXPECT_EQ(v[2], glm::vec3(-0.02f, 3.02f, 10));
    EXPECT_EQ(v[4], glm::vec3(-0.02f, 4.98f, 0));
    EXPECT_EQ(v[7], glm::vec3(0.02f, 2.98f, 10));
    EXPECT_EQ(v[8], glm::vec3(-0.02f, 3.02f, 10));  // the second segment starts afresh
    const std::vector<std::uint32_t> first(mesh->triangles().begin(),
                                           mesh->triangles().begin() + 6);
    // These two triangles form the top side. The index order sets which way the side faces, so it
    // is checked exactly.
    EXPECT_EQ(first, (std::vector<std::uint32_t>{2, 0, 3, 1, 3, 0}));
    // Each segment takes 24 indices, and its vertex numbers start 8 higher, so 2 becomes 10.
    EXPECT_EQ(mesh->triangles()[24], 10u);  // (2, 0, 3) of segment 1
}

TEST(OffMeshLinksTest, TweaksReadTheirKindAndCablePoints)
{
    OffMeshLinkTweaks tweaks;
    EXPECT_TRUE(tweaks.SetSceneProperty("curves", "Zipline"));
    EXPECT_EQ(tweaks.curves, Kind::Zipline);
    EXPECT_FALSE(tweaks.SetSceneProperty("curves", "Teleport"));
    EXPECT_TRUE(tweaks.SetSceneProperty("points", "0,6,0;0,0,20"));
    EXPECT_EQ(tweaks._ziplinePoints.size(), 2u);
    EXPECT_FALSE(tweaks.SetSceneProperty("points", "0,6,0;x"));
    // A list with one bad point is refused whole: the earlier two points stay, and the valid 0,6,0
    // does not replace them.
    EXPECT_EQ(tweaks._ziplinePoints.size(), 2u);
}

}  // namespace
