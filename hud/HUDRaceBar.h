#pragma once
// A race bar: each racer is a face that moves along the bar toward the van as it closes in,
// the nearest drawn on top; a racer that leaves the game shows a dead face for a moment. The
// racers are the masked enemies of the level unless another source (the chase's prey) feeds
// the bar. The HUD steps it in the chase mode.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "data/RunHooks.h"
#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class GetawayVan;
namespace Engine
{
class GameObject;
}
namespace UI
{
class Image;
class Sprite;
}  // namespace UI

namespace FE
{
// Who races to the van; installed by a side that has racers of its own.
class HudRacers : public Constants::RunSource<HudRacers>
{
public:
    struct Racer
    {
        // Stays the same for one racer from frame to frame.
        const void* key = nullptr;
        glm::vec3 position{0.0f};
        bool inGame = true;
        UI::Sprite* face = nullptr;
        // How far along its own route the racer has come (0..1); when set it places the racer
        // in place of its distance to the van, for racers whose way is not straight at it.
        std::optional<float> progress;
    };
    virtual ~HudRacers() = default;
    virtual void Racers(std::vector<Racer>& out) const = 0;
};

class HUDRaceMarker final : public Engine::Component
{
public:
    // "faceIcon": a child path (the object itself when empty).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::Image> faceIcon;

    // The face takes `mask` in white.
    void Configure(UI::Sprite* mask);
    void SetFace(UI::Sprite* face);

protected:
    void Awake() override;

private:
    std::string path_;
};

class HUDRaceBar final : public Engine::Component
{
public:
    static constexpr int kWarmMarkers = 20;
    static constexpr float kDeadFadeSeconds = 0.5f;
    static constexpr float kDeadReturnSeconds = 0.6f;

    // "markerPrefab", "faceContainer", "spawnRoot": child paths; "deadFace": a sprite name;
    // "deathShowTime": seconds.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<HUDRaceMarker> markerPrefab;
    Engine::Handle<UI::Sprite> deadFace;
    Engine::Handle<Engine::GameObject> faceContainer;
    float deathShowTime = 1;
    Engine::Handle<Engine::GameObject> spawnRoot;
    Engine::Transform* sleepersRoot() const;

    struct DeadRacer
    {
        Engine::Handle<HUDRaceMarker> face;
        float showTime = 0;
    };

    void Configure();
    void PlayUpdate(float deltaTime);
    void Clear();
    // A marker for a new racer.
    void OnThiefSpawned(const void* racer, UI::Sprite* face);

    const std::map<const void*, Engine::Handle<HUDRaceMarker>>& racers() const { return _racers; }
    float mainExitDistance() const { return _mainExitDistance; }

protected:
    void Awake() override;

private:
    // Where a racer stands on the bar (0 at the far end, 1 at the van) and how far ahead it is
    // of the others; none when it cannot be placed.
    struct Standing
    {
        float share = 0;
        float lead = 0;
    };
    std::optional<Standing> Place(const HudRacers::Racer& racer, const GetawayVan* van) const;

    HUDRaceMarker* NewMarker();
    HUDRaceMarker* TakeMarker();
    void ReturnMarker(const Engine::Handle<HUDRaceMarker>& marker);

    HudParts::PartPaths paths_;
    std::map<const void*, Engine::Handle<HUDRaceMarker>> _racers;
    std::vector<DeadRacer> _deadRacers;
    std::vector<Engine::Handle<HUDRaceMarker>> pool_;
    float _mainExitDistance = 0;
};

}  // namespace FE
