#pragma once
// The van-turret mode's radar: a dot per enemy near the van, a marker per barricade coloured
// by its health, the van's health as a fill and a pulse ring that quickens as the nearest
// enemy closes in. It turns with the sniper's view, and dots beyond the shown sector are
// pinned to its edge. It steps itself as a play-updateable object while it is enabled.

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "data/EnemyKinds.h"
#include "foundation/TweenDef.h"
#include "game/GameStateManager.h"
#include "hud/HudParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/tween/Tween.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Graphic.h"

class ThiefBase;
class ZombieBarricade;
namespace Engine
{
class GameObject;
}
namespace UI
{
class Image;
}

namespace FE
{
// One dot, with one look per kind of enemy.
class HUDRadarDot final : public Engine::Component
{
public:
    // Child paths "normalZombie", "carrierZombie", "bigZombie", "smallZombie", "lootGoblin".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<Engine::GameObject> normalZombie, carrierZombie, bigZombie, smallZombie,
        lootGoblin;

    // Shows exactly the look of that kind; `size` is not used.
    void Setup(ZombieHordeSpawnerTypes::ZombieType zombieType, int size);

protected:
    void Awake() override;

private:
    HudParts::PartPaths paths_;
};

// The dot's look for an enemy: its kind's zombie type.
void SetupRadarDot(const ThiefBase& enemy, HUDRadarDot& dot);

// One barricade's marker, coloured from start to end as the barricade's health runs out.
class HUDRadarBarricade final : public Engine::Component
{
public:
    // Child paths "barricade", "barricade_glow" (images); colours "barricadeStart",
    // "barricadeEnd", "barricadeGlowStart", "barricadeGlowEnd".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<UI::Image> barricade, barricade_glow;
    UI::Color barricadeStart{1, 0, 0, 1}, barricadeEnd{1, 0, 0, 1};
    UI::Color barricadeGlowStart{0, 1, 0, 1}, barricadeGlowEnd{0, 1, 0, 1};

    void Setup(float normalisedHealth);

protected:
    void Awake() override;

private:
    HudParts::PartPaths paths_;
};

class HUDRadar final : public Engine::Component, public GameStateManager::IPlayUpdateable
{
public:
    static constexpr float REFRESH_INTERVAL_SECS = 0.1f;
    static constexpr float MAX_DISTANCE = 50;
    static constexpr float MAX_DISPLAY_ANGLE = 50;
    static constexpr float MAX_DISPLAY_ANGLE_LOWER = 90;
    static constexpr float INNER_DISPLAY_RADIUS = 65;

    HUDRadar() = default;
    HUDRadar(const HUDRadar& other);

    // Child paths "dotsPoolParent", "barricadesPoolParent", "radarBackground",
    // "defaultRadarDisplay", "vanHPFill", "pulseRing", "spritesToHide" (";" between them);
    // "pulseSeconds" (the pulse tween's settings), "doPulse".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

    Engine::Handle<Engine::GameObject> dotsPoolParent, barricadesPoolParent, radarBackground,
        defaultRadarDisplay;
    Engine::Handle<UI::Image> vanHPFill;
    // Shapes the sector limit between the rim and the inner radius.
    Tween::Curve sideCurve = Tween::Curve::Linear(0, 0, 1, 1);
    Engine::Handle<Engine::GameObject> pulseRing;
    TweenDef pulseTween{1.0f};
    bool doPulse = true;
    // Seconds of one pulse with an enemy at the van, at the rim, and now.
    float pulseSpeedMax = 0.001f;
    float pulseSpeedMin = 1;
    float pulseSpeed = 0.01f;
    std::vector<Engine::Handle<Engine::GameObject>> spritesToHide;

    std::vector<Engine::Handle<HUDRadarDot>> _dots;
    std::vector<Engine::Handle<HUDRadarBarricade>> _barricadeMarkers;
    std::vector<Engine::Handle<ZombieBarricade>> _barricades;
    float refreshTimer = 0;
    float _radarRadius = 0;

    void SetupStart();
    void SetCustomRadarDisplay(const Engine::GameObject* display);
    void HideContents() { ShowSprites(false); }
    void ShowContents() { ShowSprites(true); }
    void PlayUpdate(float deltaTime) override;

    // Where a world point shows on the radar (dots' local space) and its distance to the van;
    // none beyond the radar's range.
    struct Placement
    {
        glm::vec2 position{0.0f};
        float distance = 0;
    };
    bool Place(glm::vec3 world, Placement& out) const;
    // The dot's position after pinning it to the sector shown at its distance from the centre.
    glm::vec2 PinToSector(glm::vec2 local, float radarAngle) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ShowSprites(bool show);
    void Refresh();
    void RefreshDots(float radarAngle);
    void RefreshBarricades();
    void StartPulse();

    HudParts::PartPaths paths_;
    Tween::Handle _pulseSeq;
    bool _nextPulse = true;
    Engine::Handle<Engine::GameObject> _currentRadarDisplay;
};

}  // namespace FE
