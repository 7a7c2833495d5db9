#pragma once
// How zombies cross off-mesh links: the speed and height curves of each kind of link, the
// kind a navigation area stands for, and the scene component that overrides a link's kind and
// draws a zip line's cable.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "enemies/ThiefFlagPass.h"
#include "platform/engine/Component.h"

namespace Render
{
class Mesh;
}

// A curve through (x, y) keys sorted by x, straight between keys and flat beyond the ends.
struct LinkCurve
{
    std::vector<glm::vec2> keys;
    float Evaluate(float x) const;
};

struct OffMeshLinkCurvesData
{
    // Progress per second over the link's progress 0..1.
    LinkCurve speed;
    // Metres above the straight line over the link's progress 0..1.
    LinkCurve height;
};

class OffMeshLinkCurvesAsset
{
public:
    OffMeshLinkCurvesData drop2m, scramble2m, vault1m, zipline, jumpAcross, SpringJump, Jump2m,
        ExitLevelDive;

    // Areas 2 to 9: drop, scramble, zip line, vault, jump across, spring jump, 2 m jump, exit
    // dive; Auto for any other.
    static OffMeshLinkCurvesType GetTypeForArea(int area);
    // The kind's curves; false for Auto or a value outside the kinds.
    bool GetData(OffMeshLinkCurvesType type, OffMeshLinkCurvesData& data) const;

    // The built-in curves, which any kind or curve the asset text leaves out keeps.
    static const OffMeshLinkCurvesAsset& BuiltIn();
    // Lines "<kind> <speed|height> x,y x,y ..." with keys sorted by x; a malformed line is
    // logged and leaves that curve built-in.
    static OffMeshLinkCurvesAsset Parse(std::string_view text);
    // The curves of the level asset set's offmeshLinkCurves file, read once per file; the
    // built-in curves without an asset set, file name or readable file (logged).
    static const OffMeshLinkCurvesAsset& Level();
};

// On a link object: overrides the kind of the link (Auto keeps the area's) and draws the zip
// line's cable through its points.
class OffMeshLinkTweaks final : public Engine::Component
{
public:
    OffMeshLinkCurvesType curves = OffMeshLinkCurvesType::Auto;
    bool _autoZipLineVis = true;
    std::vector<glm::vec3> _ziplinePoints;

    // A square tube of 0.04 m through the points, its cross-section in the world's x-y plane;
    // null for fewer than two points.
    static std::shared_ptr<Render::Mesh> GenerateZipLineMesh(const std::vector<glm::vec3>& points);

    // Scene properties: curves (a kind's name), points (x,y,z;x,y,z;...).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Start() override;
};

// Makes "OffMeshLinkTweaks" a component type that scene files can name.
void RegisterOffMeshLinkTypes();
