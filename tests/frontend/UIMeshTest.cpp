// Interface meshes: the ring wedge's segments and edges, the mesh object's tint and the
// conversion and loading of mesh data.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "frontend/UIMesh.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "support/FreshWorld.h"

namespace
{
using namespace Ostrel::UIComponent;

// Builds graphics in an empty world, calls Rebuild by hand and reads the resulting vertices and
// indices back. The first two tests go through a drawn graphic: settings or data are changed,
// Rebuild regenerates the mesh, and the mesh is measured. The last two work on the mesh data
// itself, converted from a render mesh or read from text files. Nothing shows in a mesh until
// Rebuild has run, so a change without it would be checked against old vertices.
class UIMeshTest : public TestSupport::FreshWorld
{
protected:
    // The rectangle transform goes on before the graphic, so the graphic finds its layout part
    // already there when it is added.
    template <class T>
    T* Graphic(const char* name)
    {
        auto* go = Engine::GameObject::Create(name);
        go->AddComponent<UI::RectTransform>();
        return go->AddComponent<T>();
    }
    // The angle of a point from "up", clockwise, in degrees.
    static float Angle(glm::vec3 p) { return glm::degrees(std::atan2(p.x, p.y)); }
};

// Angles are measured from "up", clockwise: (0, 1) gives 0 degrees and (1, 0) gives 90.
TEST_F(UIMeshTest, WedgeHasTwoQuadsADegreeBetweenItsPaddedEdges)
{
    auto* wedge = Graphic<UIWedgeMesh>("Wedge");
    wedge->Rebuild();
    EXPECT_EQ(wedge->mesh().currentVertCount(), 0);

    wedge->DrawWedge(90, {255, 0, 0, 255}, {0, 0, 255, 255});
    EXPECT_TRUE(wedge->verticesDirty());
    wedge->Rebuild();
    // The outer arc loses 0.2 of the 90 degrees and starts at 0.1, so it ends at 89.9. The inner
    // arc is 89.56 wide and starts at 0.12, so it ends at 89.68.
    EXPECT_FLOAT_EQ(wedge->wedge_width, 89.8f);
    EXPECT_FLOAT_EQ(wedge->wedge_width_bottom, 89.56f);
    const auto& v = wedge->mesh().vertices();
    // At two segments a degree, 89.8 degrees makes 179.6, rounded up to 180; with four vertices a
    // segment that is 720.
    ASSERT_EQ(v.size(), 720u);
    EXPECT_EQ(wedge->mesh().currentIndexCount(), 180 * 6);
    // Segment k: inner at b, inner at b + si, outer at a, outer at a + so.
    EXPECT_NEAR(Angle(v[0].position), 0.12f, 1e-4f);
    EXPECT_NEAR(Angle(v[2].position), 0.1f, 1e-4f);
    // The last segment is number 179 and owns vertices 716 to 719, so 719 is the outer end and 717
    // the inner end.
    EXPECT_NEAR(Angle(v[719].position), 89.9f, 1e-3f);
    EXPECT_NEAR(Angle(v[717].position), 89.68f, 1e-3f);
    EXPECT_NEAR(glm::length(v[2].position), 2.0f, 1e-5f);
    EXPECT_NEAR(glm::length(v[0].position), 1.6f, 1e-5f);
    // The second colour passed to DrawWedge belongs to the inner edge and the first to the outer:
    // vertex 0 is inner and blue, vertex 3 outer and red.
    EXPECT_EQ(v[0].color, UI::Color(0, 0, 1, 1));
    EXPECT_EQ(v[3].color, UI::Color(1, 0, 0, 1));
    const std::vector<int> first(wedge->mesh().indices().begin(), wedge->mesh().indices().begin() + 6);
    // Two triangles share the diagonal from vertex 1 to vertex 2 and have the same winding.
    EXPECT_EQ(first, (std::vector<int>{0, 2, 1, 2, 3, 1}));

    struct Case
    {
        float wedgeWidth;
        int vertices;
    };
    // Fewer than two segments draw nothing; segments starting beyond a full turn are left out
    // (400 degrees: 800 segments, those starting at 0 to 360 drawn).
    for (const Case c : {Case{0.5f, 0}, Case{0.6f, 8}, Case{0, 0}, Case{400, 721 * 4}})
    {
        // The width is set directly here, without DrawWedge's padding. 0.5 degrees gives one
        // segment and draws nothing; 0.6 gives 1.2, rounded up to two segments and 8 vertices.
        wedge->wedge_width = c.wedgeWidth;
        wedge->Rebuild();
        EXPECT_EQ(wedge->mesh().currentVertCount(), c.vertices) << c.wedgeWidth;
    }
    wedge->UpdateWidth(0.2f);
    wedge->Rebuild();
    // The rebuild must also empty the mesh, which still held 2884 vertices from the 400 degree
    // case.
    EXPECT_EQ(wedge->mesh().currentVertCount(), 0);
}

// The data is static so that the pointer stays valid after the return. Each call overwrites the
// same object, so a graphic given an earlier result sees the new vertices as well.
UIMeshObjectData* Data(std::vector<UIMeshObjectData::uiVertex> vertices)
{
    static UIMeshObjectData data;
    data.vertexData = std::move(vertices);
    data.meshData.clear();
    return &data;
}

TEST_F(UIMeshTest, MeshObjectTintsItsShapeByTheGraphicColour)
{
    auto* canvas = Engine::GameObject::Create("Canvas");
    canvas->AddComponent<UI::RectTransform>();
    canvas->AddComponent<UI::Canvas>();
    auto* object = Graphic<UIMeshObject>("Ring");
    object->transform()->SetParent(canvas->transform(), false);
    object->Rebuild();
    EXPECT_EQ(object->mesh().currentVertCount(), 0);  // no data

    UIMeshObjectData::uiVertex a, b, c;
    a.color = {10, 20, 30, 255};
    b.color = {10, 20, 30, 128};
    c.color = {10, 20, 30, 0};
    object->data = Data({a, b});
    object->Rebuild();
    EXPECT_EQ(object->mesh().currentVertCount(), 0);  // two vertices are not a shape

    object->data = Data({a, b, c});
    object->SetColor({1, 0, 0, 0.5f});
    UI::Canvas::ForceUpdateCanvases();  // the alpha a graphic draws with comes from the layout
    object->Rebuild();
    const auto& v = object->mesh().vertices();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(object->mesh().currentIndexCount(), 3);
    EXPECT_NEAR(v[0].color.r, 1, 1e-5f);
    EXPECT_NEAR(v[0].color.g, 0, 1e-5f);
    // Red, green and blue come from the graphic alone, while the alphas multiply. The graphic's
    // 0.5 is drawn as 128 / 255, since 0.5 * 255 = 127.5 rounds up; the second vertex, itself at
    // 128, therefore ends near 0.252.
    EXPECT_NEAR(v[0].color.a, 128 / 255.0f, 1e-5f);
    EXPECT_NEAR(v[1].color.a, 128 / 255.0f * 128 / 255.0f, 1e-5f);
    EXPECT_NEAR(v[2].color.a, 0, 1e-5f);
}

TEST_F(UIMeshTest, ConversionRepeatsSharedVerticesAndCanTurnRedIntoAlpha)
{
    Render::Mesh mesh;
    mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    // Two triangles share vertices 1 and 2, so four mesh vertices must unroll into six entries.
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2, 2, 1, 3}));
    mesh.SetColors({{0.8f, 0.2f, 0.1f, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0.4f, 0, 0, 0}});
    UIMeshObjectData data;
    data.ParseMesh(mesh, "Quad", 2.0f, true);
    EXPECT_EQ(data.meshName, "Quad");
    ASSERT_TRUE(data.HasMeshData());
    ASSERT_EQ(data.vertexData->size(), 6u);
    // With the last argument true, red fills all four channels: 0.8 * 255 = 204. Green, blue and
    // the old alpha are dropped.
    EXPECT_EQ((*data.vertexData)[0].color, Color32(204, 204, 204, 204));
    // Entry 5 comes from index 3, the corner (1, 1, 0), scaled by 2.
    EXPECT_EQ((*data.vertexData)[5].position, glm::vec3(2, 2, 0));
    EXPECT_EQ((*data.vertexData)[3].position, (*data.vertexData)[2].position);
    EXPECT_EQ(data.GetMesh().size(), 6u);
    data.ClearMesh();
    EXPECT_EQ(data.meshName, "-");
    EXPECT_FALSE(data.HasMeshData());
}

TEST_F(UIMeshTest, MeshFilesLoadOrAreRefusedWithTheirLine)
{
    // The process id in the folder name keeps test processes running side by side out of each
    // other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("holdout-uimesh-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the first Load.
    std::ofstream(dir / "data" / "Tri.uimesh") << "# a triangle\nvertex 0 0 0 255 255 255 255\n"
                                                  "vertex 1 0 0 255 255 255 128\n"
                                                  "vertex 0 1 0 255 255 255 0\n";
    std::ofstream(dir / "data" / "Bad.uimesh") << "vertex 0 0 0 255 255 255 255\nvertex 1 0 0 300 0 0 0\n";
    std::ofstream(dir / "data" / "Short.uimesh") << "vertex 0 0 0 255 255 255 255\n";
    const std::filesystem::path before = Engine::AssetsFolder();
    Engine::SetAssetsFolder(dir);
    UIMeshObjectData* tri = UIMeshObjectData::Load("Tri");
    UIMeshObjectData* bad = UIMeshObjectData::Load("Bad");
    UIMeshObjectData* shortMesh = UIMeshObjectData::Load("Short");
    // The global assets folder is put back before the first assertion, so a failing one can't
    // leave later tests pointed at a deleted folder.
    Engine::SetAssetsFolder(before);
    std::filesystem::remove_all(dir);

    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->vertexData->size(), 3u);
    EXPECT_EQ(tri->meshName, "Tri");
    EXPECT_EQ(bad, nullptr);
    EXPECT_TRUE(console.ContainsError("data/Bad.uimesh line 2"));
    // One valid vertex is still no triangle, so the file as a whole is refused.
    EXPECT_EQ(shortMesh, nullptr);
    EXPECT_TRUE(console.ContainsError("data/Short.uimesh"));
}
}  // namespace
