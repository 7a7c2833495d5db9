/*
 * Supplies the speed and height curves for crossing a link and builds the mesh of a zip line's
 * cable. An area number maps to a kind, a kind to its pair of curves in an asset, and a curve is
 * evaluated at a progress value. The level's asset starts as a copy of the built-in set, is
 * overwritten line by line from a text file and is then cached under the file's name. The scene
 * component works apart from that: it takes its kind and points as text and turns the points into
 * a mesh in Start, so points set after Start do not change the cable.
 */
#include "enemies/OffMeshLinks.h"

#include <array>
#include <map>
#include <utility>

#include "foundation/Debug.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Resources.h"
#include "platform/render/Renderer.h"

// Finds the first key at or beyond x and blends from the key before it. With keys (0, 0.5), (0.2,
// 1) and (1, 1), x = 0.1 gives 0.5 + 0.5 * 0.1 / 0.2 = 0.75. An empty curve gives 0.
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
        // Two keys with the same x make a step: at that x the first key's value is returned, and
        // just past it the blend starts from the second.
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
    // Listed in area order, which is not the order of kNames below: here Zipline comes before
    // Vault1m. An area number therefore has to go through this table and cannot be cast to a kind.
    static constexpr std::array<OffMeshLinkCurvesType, 8> kByArea = {
        OffMeshLinkCurvesType::Drop2m,     OffMeshLinkCurvesType::Scramble2m,
        OffMeshLinkCurvesType::Zipline,    OffMeshLinkCurvesType::Vault1m,
        OffMeshLinkCurvesType::JumpAcross, OffMeshLinkCurvesType::SpringJump,
        OffMeshLinkCurvesType::Jump2m,     OffMeshLinkCurvesType::ExitLevelDive};
    // The table starts at area 2, so area 4 reads index 2, Zipline, and area 9 reads index 7, the
    // last entry. The range here must change along with the table's size.
    if (area < 2 || area > 9)
    {
        return OffMeshLinkCurvesType::Auto;
    }
    return kByArea[static_cast<std::size_t>(area - 2)];
}

// Copies the pair of curves out, so the caller's data does not depend on the asset's lifetime.
// When it returns false, data is left as it was.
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

const OffMeshLinkCurvesAsset& OffMeshLinkCurvesAsset::BuiltIn()
{
    // Speeds in progress per second; heights in metres of the arc over the straight line.
    static const OffMeshLinkCurvesAsset kLevel = []
    {
        OffMeshLinkCurvesAsset a;
        // Rises in a straight line from 0 to the peak at half progress and falls back to 0, so the
        // height adds nothing at either end of the link. With a peak of 0.6, progress 0.25 gives
        // 0.3.
        const auto arc = [](float peak) {
            return LinkCurve{{{0.0f, 0.0f}, {0.5f, peak}, {1.0f, 0.0f}}};
        };
        a.drop2m = {LinkCurve{{{0.0f, 1.5f}, {1.0f, 2.5f}}}, arc(0.2f)};
        a.scramble2m = {LinkCurve{{{0.0f, 0.8f}, {1.0f, 1.2f}}}, arc(0.6f)};
        a.vault1m = {LinkCurve{{{0.0f, 1.6f}, {1.0f, 1.6f}}}, arc(0.5f)};
        // The negative peak makes the path sag, half a metre below the straight line at the
        // middle, while the speed climbs from 0.5 to 1 over the first fifth and then holds.
        a.zipline = {LinkCurve{{{0.0f, 0.5f}, {0.2f, 1.0f}, {1.0f, 1.0f}}}, arc(-0.5f)};
        a.jumpAcross = {LinkCurve{{{0.0f, 1.2f}, {1.0f, 1.2f}}}, arc(0.8f)};
        a.SpringJump = {LinkCurve{{{0.0f, 0.9f}, {1.0f, 0.9f}}}, arc(2.0f)};
        a.Jump2m = {LinkCurve{{{0.0f, 1.2f}, {1.0f, 1.6f}}}, arc(0.4f)};
        a.ExitLevelDive = {LinkCurve{{{0.0f, 1.0f}, {1.0f, 2.0f}}}, arc(1.0f)};
        return a;
    }();
    return kLevel;
}

namespace
{
// Returns a pointer into the given asset, so writing through it edits that asset; it is valid only
// as long as the asset lives. Names match by exact case, and an unknown name gives null.
OffMeshLinkCurvesData* KindNamed(OffMeshLinkCurvesAsset& a, std::string_view name)
{
    const std::pair<std::string_view, OffMeshLinkCurvesData OffMeshLinkCurvesAsset::*> kinds[] = {
        {"drop2m", &OffMeshLinkCurvesAsset::drop2m},
        {"scramble2m", &OffMeshLinkCurvesAsset::scramble2m},
        {"vault1m", &OffMeshLinkCurvesAsset::vault1m},
        {"zipline", &OffMeshLinkCurvesAsset::zipline},
        {"jumpAcross", &OffMeshLinkCurvesAsset::jumpAcross},
        {"SpringJump", &OffMeshLinkCurvesAsset::SpringJump},
        {"Jump2m", &OffMeshLinkCurvesAsset::Jump2m},
        {"ExitLevelDive", &OffMeshLinkCurvesAsset::ExitLevelDive}};
    for (const auto& [kindName, member] : kinds)
    {
        if (kindName == name)
        {
            return &(a.*member);
        }
    }
    return nullptr;
}

// Keys "x,y" sorted by x; false on any bad key, on no keys or on keys out of order.
bool ReadKeys(const std::vector<std::string_view>& words, LinkCurve& out)
{
    LinkCurve curve;
    // Words 0 and 1 are the kind and the curve's name, so the keys start at word 2.
    for (std::size_t i = 2; i < words.size(); ++i)
    {
        const std::vector<std::string_view> xy = Engine::Invariant::Split(words[i], ',');
        glm::vec2 key{0.0f};
        // An x equal to the previous one is accepted; only a smaller one is rejected, because
        // Evaluate relies on ascending keys.
        if (xy.size() != 2 || !Engine::PropertyText::ReadFinite(xy[0], key.x) ||
            !Engine::PropertyText::ReadFinite(xy[1], key.y) ||
            (!curve.keys.empty() && key.x < curve.keys.back().x))
        {
            return false;
        }
        curve.keys.push_back(key);
    }
    if (curve.keys.empty())
    {
        return false;
    }
    // Keys are collected in a local curve and moved out only once all have been read, so a bad key
    // halfway through a line leaves the target curve untouched.
    out = std::move(curve);
    return true;
}
}  // namespace

OffMeshLinkCurvesAsset OffMeshLinkCurvesAsset::Parse(std::string_view text)
{
    // Starting from the full built-in set means a text needs to name only the curves it changes.
    // If two valid lines name the same curve, the later one wins.
    OffMeshLinkCurvesAsset a = BuiltIn();
    int lineNumber = 0;
    for (std::string_view line : Engine::Invariant::Split(text, '\n'))
    {
        // Counted before blank lines and # comments are skipped, so the number in the warning
        // matches the line in the text.
        ++lineNumber;
        const std::vector<std::string_view> words = Engine::Invariant::SplitWords(line);
        if (words.empty() || words[0].front() == '#')
        {
            continue;
        }
        // A line of one word, an unknown kind or an unknown curve name all end up as a null curve
        // and share the warning below with bad keys.
        OffMeshLinkCurvesData* data = words.size() >= 2 ? KindNamed(a, words[0]) : nullptr;
        LinkCurve* curve = data == nullptr        ? nullptr
                           : words[1] == "speed"  ? &data->speed
                           : words[1] == "height" ? &data->height
                                                  : nullptr;
        if (curve == nullptr || !ReadKeys(words, *curve))
        {
            Kv4::Debug::LogWarningf(
                "OffMeshLinkCurves: line {0} is malformed, the curve stays "
                "built-in: {1}",
                lineNumber, std::string(line));
        }
    }
    return a;
}

const OffMeshLinkCurvesAsset& OffMeshLinkCurvesAsset::Level()
{
    const GameAssets* assets =
        GameController::instance() != nullptr ? GameController::assets() : nullptr;
    if (assets == nullptr || assets->offmeshLinkCurves.empty())
    {
        return BuiltIn();
    }
    // A std::map keeps its elements in place when others are added, so references returned earlier
    // stay valid after another file is read.
    static std::map<std::string, OffMeshLinkCurvesAsset, std::less<>> read;
    const std::string& file = assets->offmeshLinkCurves;
    if (auto it = read.find(file); it != read.end())
    {
        return it->second;
    }
    OffMeshLinkCurvesAsset curves = BuiltIn();
    if (const auto text = Engine::Resources::LoadText(file))
    {
        curves = Parse(*text);
    }
    else
    {
        Kv4::Debug::LogErrorf("OffMeshLinkCurves: no file {0}, the curves stay built-in", file);
    }
    // The result is stored even when loading failed, so a missing file is tried and logged once
    // and later calls get the built-in copy from the map.
    return read.emplace(file, std::move(curves)).first->second;
}

// ---- tweaks and the zip line cable ----

bool OffMeshLinkTweaks::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "curves")
    {
        // The index found here is cast straight to the enum, so this list must keep the order of
        // the enum's values, with Auto at 0.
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
        // Filled locally and swapped in at the end: one unreadable point rejects the whole
        // property and keeps the previous points.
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
    // The four offsets are the corners of a square at plus and minus 0.02 in x and y. They are the
    // same at both ends of a segment and for all segments, so neighbouring segments meet exactly
    // at their shared point.
    const glm::vec3 upLeft = 0.02f * (up - right);
    const glm::vec3 upRight = 0.02f * (up + right);
    const glm::vec3 downLeft = -0.02f * (up + right);
    const glm::vec3 downRight = 0.02f * (right - up);
    // Two triangles for each of the four sides, in the order top, left, right, bottom; the ends
    // stay open. The numbers refer to the vertex order inserted below, so the two must change
    // together.
    static constexpr std::array<std::uint32_t, 24> kFaces = {2, 0, 3, 1, 3, 0, 0, 2, 4, 5, 4, 2,
                                                             1, 6, 3, 6, 7, 3, 6, 4, 7, 4, 5, 7};
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const glm::vec3 s = points[i];
        const glm::vec3 e = points[i + 1];
        // Each segment adds its own 8 vertices, and base shifts the face indices to them. Three
        // points make two segments: 16 vertices and 48 indices, the second segment using vertices
        // 8 to 15.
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
    // Without at least two points there is no cable, and the object gets no mesh components. Such
    // a component serves just to carry the kind.
    if (!mesh)
    {
        return;
    }
    // Components already on the object are reused, so the cable replaces the mesh of an existing
    // filter.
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
    renderer->SetReceiveShadows(false);
    renderer->SetLightProbeUsage(Render::LightProbeUsage::Off);
    renderer->SetReflectionProbeUsage(Render::ReflectionProbeUsage::Off);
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
