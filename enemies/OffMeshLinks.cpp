#include "enemies/OffMeshLinks.h"

#include <array>

#include "game/GameAssets.h"
#include "game/GameController.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/render/Renderer.h"

float LinkCurve::Evaluate(float x) const
{
    if (keys.empty())
    {
        return 0.0f;
    }
    if (x <= keys.front().x)
    {
        return keys.front().y;
    }
    for (std::size_t i = 1; i < keys.size(); ++i)
    {
        if (x <= keys[i].x)
        {
            const glm::vec2 a = keys[i - 1];
            const glm::vec2 b = keys[i];
            const float span = b.x - a.x;
            return span > 0 ? a.y + (b.y - a.y) * (x - a.x) / span : b.y;
        }
    }
    return keys.back().y;
}

OffMeshLinkCurvesType OffMeshLinkCurvesAsset::GetTypeForArea(int area)
{
    static constexpr std::array<OffMeshLinkCurvesType, 8> kByArea = {
        OffMeshLinkCurvesType::Drop2m,     OffMeshLinkCurvesType::Scramble2m,
        OffMeshLinkCurvesType::Zipline,    OffMeshLinkCurvesType::Vault1m,
        OffMeshLinkCurvesType::JumpAcross, OffMeshLinkCurvesType::SpringJump,
        OffMeshLinkCurvesType::Jump2m,     OffMeshLinkCurvesType::ExitLevelDive};
    if (area < 2 || area > 9)
    {
        return OffMeshLinkCurvesType::Auto;
    }
    return kByArea[static_cast<std::size_t>(area - 2)];
}

bool OffMeshLinkCurvesAsset::GetData(OffMeshLinkCurvesType type, OffMeshLinkCurvesData& data) const
{
    const OffMeshLinkCurvesData* pick = nullptr;
    switch (type)
    {
        case OffMeshLinkCurvesType::Drop2m:
            pick = &drop2m;
            break;
        case OffMeshLinkCurvesType::Scramble2m:
            pick = &scramble2m;
            break;
        case OffMeshLinkCurvesType::Vault1m:
            pick = &vault1m;
            break;
        case OffMeshLinkCurvesType::Zipline:
            pick = &zipline;
            break;
        case OffMeshLinkCurvesType::JumpAcross:
            pick = &jumpAcross;
            break;
        case OffMeshLinkCurvesType::SpringJump:
            pick = &SpringJump;
            break;
        case OffMeshLinkCurvesType::Jump2m:
            pick = &Jump2m;
            break;
        case OffMeshLinkCurvesType::ExitLevelDive:
            pick = &ExitLevelDive;
            break;
        default:
            return false;
    }
    data = *pick;
    return true;
}

const OffMeshLinkCurvesAsset& OffMeshLinkCurvesAsset::Level()
{
    // Speeds in progress per second; heights in metres of the arc over the straight line.
    static const OffMeshLinkCurvesAsset kLevel = []
    {
        OffMeshLinkCurvesAsset a;
        const auto arc = [](float peak) {
            return LinkCurve{{{0.0f, 0.0f}, {0.5f, peak}, {1.0f, 0.0f}}};
        };
        a.drop2m = {LinkCurve{{{0.0f, 1.5f}, {1.0f, 2.5f}}}, arc(0.2f)};
        a.scramble2m = {LinkCurve{{{0.0f, 0.8f}, {1.0f, 1.2f}}}, arc(0.6f)};
        a.vault1m = {LinkCurve{{{0.0f, 1.6f}, {1.0f, 1.6f}}}, arc(0.5f)};
        a.zipline = {LinkCurve{{{0.0f, 0.5f}, {0.2f, 1.0f}, {1.0f, 1.0f}}}, arc(-0.5f)};
        a.jumpAcross = {LinkCurve{{{0.0f, 1.2f}, {1.0f, 1.2f}}}, arc(0.8f)};
        a.SpringJump = {LinkCurve{{{0.0f, 0.9f}, {1.0f, 0.9f}}}, arc(2.0f)};
        a.Jump2m = {LinkCurve{{{0.0f, 1.2f}, {1.0f, 1.6f}}}, arc(0.4f)};
        a.ExitLevelDive = {LinkCurve{{{0.0f, 1.0f}, {1.0f, 2.0f}}}, arc(1.0f)};
        return a;
    }();
    return kLevel;
}

// ---- tweaks and the zip line cable ----

bool OffMeshLinkTweaks::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "curves")
    {
        static constexpr std::array<std::string_view, 9> kNames = {
            "Auto",       "Drop2m",     "Scramble2m", "Vault1m",      "Zipline",
            "JumpAcross", "SpringJump", "Jump2m",     "ExitLevelDive"};
        for (std::size_t i = 0; i < kNames.size(); ++i)
        {
            if (value == kNames[i])
            {
                curves = static_cast<OffMeshLinkCurvesType>(i);
                return true;
            }
        }
        return false;
    }
    if (key == "points")
    {
        std::vector<glm::vec3> points;
        for (std::string_view text : Engine::Invariant::Split(value, ';'))
        {
            glm::vec3 p{0.0f};
            if (!Engine::PropertyText::ReadVector3(text, p))
            {
                return false;
            }
            points.push_back(p);
        }
        _ziplinePoints = std::move(points);
        return true;
    }
    return false;
}

std::shared_ptr<Render::Mesh> OffMeshLinkTweaks::GenerateZipLineMesh(
    const std::vector<glm::vec3>& points)
{
    if (points.size() < 2)
    {
        return nullptr;
    }
    const glm::vec3 up(0, 1, 0);
    const glm::vec3 right(1, 0, 0);
    const glm::vec3 upLeft = 0.02f * (up - right);
    const glm::vec3 upRight = 0.02f * (up + right);
    const glm::vec3 downLeft = -0.02f * (up + right);
    const glm::vec3 downRight = 0.02f * (right - up);
    static constexpr std::array<std::uint32_t, 24> kFaces = {2, 0, 3, 1, 3, 0, 0, 2, 4, 5, 4, 2,
                                                             1, 6, 3, 6, 7, 3, 6, 4, 7, 4, 5, 7};
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const glm::vec3 s = points[i];
        const glm::vec3 e = points[i + 1];
        const auto base = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {s + upLeft, s + upRight, e + upLeft, e + upRight,
                                         s + downLeft, e + downLeft, s + downRight, e + downRight});
        for (std::uint32_t index : kFaces)
        {
            indices.push_back(base + index);
        }
    }
    auto mesh = std::make_shared<Render::Mesh>();
    mesh->SetVertices(std::move(vertices));
    mesh->SetTriangles(std::move(indices));
    mesh->RecalculateBounds();
    return mesh;
}

void OffMeshLinkTweaks::Start()
{
    std::shared_ptr<Render::Mesh> mesh = GenerateZipLineMesh(_ziplinePoints);
    if (!mesh)
    {
        return;
    }
    auto* filter = gameObject()->GetComponent<Render::MeshFilter>();
    if (filter == nullptr)
    {
        filter = gameObject()->AddComponent<Render::MeshFilter>();
    }
    filter->SetMesh(std::move(mesh));
    auto* renderer = gameObject()->GetComponent<Render::MeshRenderer>();
    if (renderer == nullptr)
    {
        renderer = gameObject()->AddComponent<Render::MeshRenderer>();
    }
    renderer->SetShadowCasting(false);
    if (GameController::instance() != nullptr)
    {
        if (const GameAssets* assets = GameController::assets())
        {
            renderer->SetSharedMaterial(assets->ziplineMaterial);
        }
    }
}

void RegisterOffMeshLinkTypes()
{
    Engine::ComponentTypes::Register<OffMeshLinkTweaks>("OffMeshLinkTweaks");
}
