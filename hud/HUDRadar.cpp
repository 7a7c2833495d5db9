/*
 * Draws enemies and barricades as dots and markers on a round display that turns with the sniper's
 * view. `SetupStart` has to run first: it gathers the ready-made dots and markers under their
 * pools, the display radius and the level's barricades. `PlayUpdate` then calls `Refresh` at a
 * fixed interval, which turns the display and places everything through `Place`, with enemy dots
 * also held inside a sector by `PinToSector`. The pulse ring runs beside this as a chain, where
 * the end of one ring asks `PlayUpdate` for the next.
 */
#include "hud/HUDRadar.h"

#include <algorithm>
#include <cmath>

#include "data/ZombieDefs.h"
#include "enemies/GetawayVan.h"
#include "enemies/ThiefBase.h"
#include "enemies/ZombieBarricade.h"
#include "game/GameController.h"
#include "game/SniperPlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace FE
{
namespace
{
using HudParts::SetActive;
using ZombieType = ZombieHordeSpawnerTypes::ZombieType;

constexpr std::string_view kDotKeys[] = {"normalZombie", "carrierZombie", "bigZombie",
                                         "smallZombie", "lootGoblin"};
constexpr std::string_view kMarkerKeys[] = {"barricade", "barricade_glow"};
constexpr std::string_view kRadarKeys[] = {
    "dotsPoolParent",      "barricadesPoolParent", "radarBackground", "defaultRadarDisplay",
    "vanHPFill",           "pulseRing",            "spritesToHide",
};
constexpr float kPulseStartScale = 5;
constexpr float kPulseEndScale = 300;

glm::quat Roll(float degrees)
{
    return Engine::AngleAxis(degrees, Engine::kForward);
}

// Turns a point of the display counter-clockwise about its centre.
glm::vec2 Turn(glm::vec2 p, float degrees)
{
    // Plain rotation about the origin: (0, 1) turned by 90 becomes (-1, 0).
    const float r = glm::radians(degrees);
    return {p.x * std::cos(r) - p.y * std::sin(r), p.x * std::sin(r) + p.y * std::cos(r)};
}

// The signed angle about the up axis from the world's forward axis to `direction`.
float Yaw(glm::vec3 direction)
{
    // The height is dropped, so looking up or down does not change the angle. Facing along +X
    // gives 90.
    const glm::vec2 flat(direction.x, direction.z);
    // Seen from above with Z up the screen, a turn to the right is clockwise.
    return -HudParts::SignedAngle({0.0f, 1.0f}, flat);
}

void ColourImage(UI::Image* image, const UI::Color& from, const UI::Color& to, float t)
{
    if (image != nullptr)
    {
        image->SetColor(glm::mix(from, to, t));
    }
}
}  // namespace

// ---- dots and markers ----------------------------------------------------------------------

bool HUDRadarDot::SetSceneProperty(std::string_view key, std::string_view value)
{
    return paths_.Keep(kDotKeys, key, value);
}

void HUDRadarDot::Awake()
{
    paths_.Find(*this, "normalZombie", normalZombie);
    paths_.Find(*this, "carrierZombie", carrierZombie);
    paths_.Find(*this, "bigZombie", bigZombie);
    paths_.Find(*this, "smallZombie", smallZombie);
    paths_.Find(*this, "lootGoblin", lootGoblin);
}

void HUDRadarDot::Setup(ZombieType zombieType, int size)
{
    (void)size;
    // The plain look is the fallback, also for a type that has no case below.
    Engine::GameObject* look = normalZombie.get();
    switch (zombieType)
    {
        case ZombieType::SmallAndFast:
            look = smallZombie.get();
            break;
        case ZombieType::BigAndSlow:
        case ZombieType::StationaryGiant:
            look = bigZombie.get();
            break;
        case ZombieType::Carrier:
            look = carrierZombie.get();
            break;
        case ZombieType::Loot:
            look = lootGoblin.get();
            break;
        case ZombieType::Normal:
        case ZombieType::Spawner:
        case ZombieType::Grower:
            break;
    }
    // A dot serves different enemies over time, so the looks not chosen are switched off as well.
    for (const auto* part : {&normalZombie, &carrierZombie, &bigZombie, &smallZombie, &lootGoblin})
    {
        SetActive(part->get(), part->get() == look);
    }
}

void SetupRadarDot(const ThiefBase& enemy, HUDRadarDot& dot)
{
    const auto& def = enemy._zombieDef;
    dot.Setup(def ? def->zombieType : ZombieType::Normal, 0);
}

bool HUDRadarBarricade::SetSceneProperty(std::string_view key, std::string_view value)
{
    const std::pair<std::string_view, UI::Color*> colours[] = {
        {"barricadeStart", &barricadeStart},
        {"barricadeEnd", &barricadeEnd},
        {"barricadeGlowStart", &barricadeGlowStart},
        {"barricadeGlowEnd", &barricadeGlowEnd},
    };
    for (const auto& [name, colour] : colours)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadVector4(value, *colour);
        }
    }
    return paths_.Keep(kMarkerKeys, key, value);
}

void HUDRadarBarricade::Awake()
{
    paths_.Find(*this, "barricade", barricade);
    paths_.Find(*this, "barricade_glow", barricade_glow);
}

void HUDRadarBarricade::Setup(float normalisedHealth)
{
    // Full health gives 0 and the start colours; a health of 0.25 gives 0.75, three quarters of
    // the way to the end colours. The mix does not clamp, so health is expected in 0..1.
    const float t = 1.0f - normalisedHealth;
    ColourImage(barricade.get(), barricadeStart, barricadeEnd, t);
    ColourImage(barricade_glow.get(), barricadeGlowStart, barricadeGlowEnd, t);
}

// ---- the radar -----------------------------------------------------------------------------

HUDRadar::HUDRadar(const HUDRadar& other)
    : Engine::Component(other),
      sideCurve(other.sideCurve),
      pulseTween(other.pulseTween),
      doPulse(other.doPulse),
      pulseSpeedMax(other.pulseSpeedMax),
      pulseSpeedMin(other.pulseSpeedMin),
      pulseSpeed(other.pulseSpeed),
      paths_(other.paths_)
{
}

bool HUDRadar::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "pulseSeconds")
    {
        return Engine::PropertyText::ReadNonNegative(value, pulseTween.duration);
    }
    if (key == "doPulse")
    {
        return Engine::PropertyText::ReadFlag(value, doPulse);
    }
    return paths_.Keep(kRadarKeys, key, value);
}

void HUDRadar::Awake()
{
    paths_.Find(*this, "dotsPoolParent", dotsPoolParent);
    paths_.Find(*this, "barricadesPoolParent", barricadesPoolParent);
    paths_.Find(*this, "radarBackground", radarBackground);
    paths_.Find(*this, "defaultRadarDisplay", defaultRadarDisplay);
    paths_.Find(*this, "vanHPFill", vanHPFill);
    paths_.Find(*this, "pulseRing", pulseRing);
    paths_.FindList(*this, "spritesToHide", spritesToHide);
}

void HUDRadar::OnEnable()
{
    GameStateManager::RegisterPlayUpdateable(this);
}

void HUDRadar::OnDisable()
{
    GameStateManager::UnRegisterPlayUpdateable(this);
}

void HUDRadar::OnDestroy()
{
    _pulseSeq.Kill();
}

void HUDRadar::ShowSprites(bool show)
{
    for (const auto& o : spritesToHide)
    {
        SetActive(o.get(), show);
    }
}

void HUDRadar::SetupStart()
{
    // Emptied first so that a second start does not list the same dots and markers twice.
    _dots.clear();
    _barricadeMarkers.clear();
    _barricades.clear();
    if (Engine::GameObject* pool = dotsPoolParent.get())
    {
        const Engine::Transform& t = *pool->transform();
        for (std::size_t i = 0; i < t.childCount(); ++i)
        {
            if (auto* dot = t.GetChild(i)->gameObject()->GetComponent<HUDRadarDot>())
            {
                _dots.emplace_back(dot);
                SetActive(dot->gameObject(), false);
            }
        }
        if (const auto* rect = pool->GetComponent<UI::RectTransform>())
        {
            UI::Canvas::ForceUpdateCanvases();  // the radar has just been switched on
            const float width = rect->rect().size.x;
            // A pool 200 wide gives a radius of 100. If the layout above still yields no width,
            // `sizeDelta` serves instead.
            _radarRadius = 0.5f * (width > 0 ? width : rect->sizeDelta.x);
        }
    }
    if (Engine::GameObject* pool = barricadesPoolParent.get())
    {
        const Engine::Transform& t = *pool->transform();
        for (std::size_t i = 0; i < t.childCount(); ++i)
        {
            if (auto* marker = t.GetChild(i)->gameObject()->GetComponent<HUDRadarBarricade>())
            {
                _barricadeMarkers.emplace_back(marker);
                SetActive(marker->gameObject(), false);
            }
        }
    }
    refreshTimer = 0;
    const GameController* level = GameController::instance();
    if (level != nullptr && level->barricadesContainer)
    {
        std::vector<ZombieBarricade*> found;
        level->barricadesContainer->GetComponentsInChildren(found, true);
        // Barricade i is shown by marker i from here on, so the order of both lists must hold
        // until the next setup.
        _barricades.assign(found.begin(), found.end());
    }
}

void HUDRadar::SetCustomRadarDisplay(const Engine::GameObject* display)
{
    if (display == nullptr || !radarBackground)
    {
        return;
    }
    // As a child of the background, the new display turns with it in `Refresh`.
    _currentRadarDisplay = Engine::Instantiate(display, radarBackground->transform(), false);
    SetActive(defaultRadarDisplay.get(), false);
}

void HUDRadar::PlayUpdate(float deltaTime)
{
    refreshTimer += deltaTime;
    if (refreshTimer >= REFRESH_INTERVAL_SECS)
    {
        Refresh();
        // Set to zero instead of subtracting the interval, so one long frame leads to one refresh,
        // not several in a row.
        refreshTimer = 0;
    }
    if (_nextPulse)
    {
        // Lowered before the start: if `StartPulse` declines, no new tween is there to raise the
        // flag and the chain ends.
        _nextPulse = false;
        StartPulse();
    }
}

void HUDRadar::Refresh()
{
    float radarAngle = 0;
    const SniperPlayer* sniper = SniperPlayer::instance();
    if (const Engine::Transform* view = sniper != nullptr ? sniper->LaunchPosition() : nullptr)
    {
        radarAngle = Yaw(view->forward());
    }
    for (const auto* part : {&dotsPoolParent, &barricadesPoolParent, &radarBackground})
    {
        if (Engine::GameObject* o = part->get())
        {
            // The three share one angle so that dots, markers and background stay aligned. Facing
            // +X gives 90, which turns a dot at the right of the display counter-clockwise to the
            // top, so what the sniper faces is up.
            o->transform()->SetLocalRotation(Roll(radarAngle));
        }
    }
    // Runs even without a van, because it then switches the dots off; the barricades and the
    // health fill keep their last state.
    RefreshDots(radarAngle);
    const GetawayVan* van = GetawayVan::instance();
    if (van == nullptr)
    {
        return;
    }
    RefreshBarricades();
    if (UI::Image* fill = vanHPFill.get())
    {
        // The cast keeps the division fractional: 30 of 40 fills 0.75. A maximum of 0 gives an
        // empty fill instead of a division by zero.
        const float f = van->maxHealth() > 0
                            ? static_cast<float>(van->currentHealth()) / van->maxHealth()
                            : 0.0f;
        fill->SetFillAmount(std::isfinite(f) ? f : 0.0f);
    }
}

bool HUDRadar::Place(glm::vec3 world, Placement& out) const
{
    const GetawayVan* van = GetawayVan::instance();
    const SniperPlayer* sniper = SniperPlayer::instance();
    const Engine::Transform* launch = sniper != nullptr ? sniper->LaunchPosition() : nullptr;
    if (van == nullptr)
    {
        return false;
    }
    // The direction comes from the sniper, the distance from the van.
    const glm::vec3 centre = launch != nullptr ? launch->position() : van->transform()->position();
    const glm::vec3 flat(world.x, centre.y, world.z);
    const float d = glm::distance(flat, van->transform()->position());
    // Written as a negation so that a NaN distance is refused too.
    if (!(d <= MAX_DISTANCE))
    {
        return false;
    }
    const glm::vec3 towards = flat - centre;
    // A point right at the centre has no direction, and normalising a zero vector would give NaN.
    const glm::vec3 dir =
        glm::dot(towards, towards) > 0 ? glm::normalize(towards) : glm::vec3(0.0f);
    // With a radius of 100, a point straight along +Z from the sniper and half of `MAX_DISTANCE`
    // from the van lands at (0, 50). The world distance goes out as well, for the pulse.
    const glm::vec3 o = dir * (d / MAX_DISTANCE) * _radarRadius;
    out = {{o.x, o.z}, d};
    return true;
}

glm::vec2 HUDRadar::PinToSector(glm::vec2 local, float radarAngle) const
{
    const float r = glm::length(local);
    // Points near the middle may lie at any angle. The second test also keeps the divisor below
    // above zero.
    if (r <= INNER_DISPLAY_RADIUS || _radarRadius <= INNER_DISPLAY_RADIUS)
    {
        return local;
    }
    // `local` is in the pool's own frame, which `Refresh` has turned; adding that turn gives the
    // angle as seen on the screen.
    const float angle = HudParts::SignedAngle({0.0f, 1.0f}, local) + radarAngle;
    // `side` is 1 at the inner radius and 0 at the rim; through the curve it decides how wide the
    // sector is at this distance.
    const float side = std::clamp(
        1.0f - (r - INNER_DISPLAY_RADIUS) / (_radarRadius - INNER_DISPLAY_RADIUS), 0.0f, 1.0f);
    const float limit =
        glm::mix(MAX_DISPLAY_ANGLE, MAX_DISPLAY_ANGLE_LOWER, sideCurve.Evaluate(side));
    if (angle > limit)
    {
        // With a limit of 60, an angle of 75 is turned back by 15 to the edge of the sector, and
        // one of -75 likewise from the other side. The distance from the middle stays the same.
        return Turn(local, -(angle - limit));
    }
    if (angle < -limit)
    {
        return Turn(local, -(angle + limit));
    }
    return local;
}

void HUDRadar::RefreshDots(float radarAngle)
{
    std::size_t used = 0;
    if (GetawayVan::instance() != nullptr)
    {
        float nearest = MAX_DISTANCE;
        for (ThiefBase* enemy : ThiefBase::zombies())
        {
            // Enemies left when the dots run out are not drawn and do not count toward `nearest`.
            if (used >= _dots.size())
            {
                break;
            }
            Placement at;
            if (enemy == nullptr || !enemy->IsAlive() ||
                !Place(enemy->transform()->position(), at))
            {
                continue;
            }
            HUDRadarDot* dot = _dots[used++].get();
            if (dot == nullptr)
            {
                continue;
            }
            const glm::vec2 p = PinToSector(at.position, radarAngle);
            dot->transform()->SetLocalPosition({p.x, p.y, 0.0f});
            SetActive(dot->gameObject(), true);
            SetupRadarDot(*enemy, *dot);
            nearest = std::min(nearest, at.distance);
        }
        // With nobody in range `nearest` is still `MAX_DISTANCE`, which gives `pulseSpeedMin`; at
        // a quarter of it the value is three quarters of the way to `pulseSpeedMax`.
        pulseSpeed = glm::mix(pulseSpeedMin, pulseSpeedMax, 1.0f - nearest / MAX_DISTANCE);
    }
    // Dots are handed out from the front, so those from `used` on may still show an enemy of an
    // earlier refresh.
    for (std::size_t i = used; i < _dots.size(); ++i)
    {
        if (_dots[i])
        {
            SetActive(_dots[i]->gameObject(), false);
        }
    }
}

void HUDRadar::RefreshBarricades()
{
    const std::size_t n = std::min(_barricades.size(), _barricadeMarkers.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const ZombieBarricade* barricade = _barricades[i].get();
        HUDRadarBarricade* marker = _barricadeMarkers[i].get();
        Placement at;
        if (barricade == nullptr || marker == nullptr ||
            !Place(barricade->transform()->position(), at))
        {
            continue;  // out of range: as it was (barricades do not move)
        }
        marker->transform()->SetLocalPosition({at.position.x, at.position.y, 0.0f});
        // Negated because a roll is counter-clockwise: a barricade facing +X has a yaw of 90, and
        // a roll of -90 turns the marker's top to the right. The view's own turn comes from the
        // parent.
        marker->transform()->SetLocalRotation(Roll(-Yaw(barricade->transform()->forward())));
        const float health = barricade->NormalisedHealth();
        marker->Setup(health);
        // A barricade with no health left loses its marker, and gets it back if its health rises
        // again.
        SetActive(marker->gameObject(), health > 0);
    }
    for (std::size_t i = _barricades.size(); i < _barricadeMarkers.size(); ++i)
    {
        if (_barricadeMarkers[i])
        {
            SetActive(_barricadeMarkers[i]->gameObject(), false);
        }
    }
}

void HUDRadar::StartPulse()
{
    Engine::GameObject* ring = pulseRing.get();
    if (!doPulse || ring == nullptr)
    {
        return;
    }
    // The last pulse left the ring at its end scale, so each one starts afresh from here.
    ring->transform()->SetLocalScale(glm::vec3(kPulseStartScale));
    const Engine::Handle<HUDRadar> self(this);
    Tween::Tween& grow = pulseTween.ApplySettings(
        Tween::DoScale(*ring->transform(), kPulseEndScale, pulseSpeed));
    grow.OnComplete(
        [self]
        {
            if (HUDRadar* radar = self.get())
            {
                // Only a flag is raised, so the next ring waits for a play update and takes the
                // `pulseSpeed` of that moment. The handle covers a radar destroyed before the ring
                // is done.
                radar->_nextPulse = true;
            }
        });
    // Kept so that `OnDestroy` can stop a ring that is still growing.
    _pulseSeq = grow;
}

}  // namespace FE
