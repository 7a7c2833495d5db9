#include "app/ScriptedPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <typeinfo>

#include "app/HudArrows.h"
#include "app/MenuPlayer.h"
#include "app/ToolCards.h"
#include "data/GameGlobals.h"
#include "enemies/GetawayVan.h"
#include "enemies/TentacleSpawner.h"
#include "enemies/ThiefBase.h"
#include "enemies/Throwable.h"
#include "game/Effector.h"
#include "game/GameController.h"
#include "game/GameStateManager.h"
#include "game/Pawn.h"
#include "game/SniperPlayer.h"
#include "game/SniperServices.h"
#include "hud/GameUI.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Time.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectables.h"

namespace
{
// A head is about this tall; its height on screen says how far the zombie is.
constexpr float kHeadHeight = 0.25f;
// Below this many pixels a head is too small to aim at: the body is aimed at instead.
constexpr float kMinHeadPixels = 6.0f;
// Zoom in below this head height, out above the other.
constexpr float kFarHeadPixels = 14.0f;
constexpr float kNearHeadPixels = 70.0f;
// A finger is lifted only after a tap could no longer be read from it.
constexpr float kSafeHold = SniperControls::kTapTime + 0.1f;
// Each look closes this share of the aim error, and no drag is longer than this a frame.
constexpr float kApproach = 0.5f;
constexpr float kMaxDragPixels = 40.0f;
// How far a finger may drag before it is lifted and put back (share of the screen from the
// edge).
constexpr float kEdgeMargin = 0.08f;
// Where the thumbs rest, as shares of the screen.
constexpr glm::vec2 kDragSpot{0.62f, 0.4f};
constexpr glm::vec2 kTapSpot{0.85f, 0.25f};
// A pinch: the second finger starts this far from the aim finger and spreads or closes over
// this many frames (and at least the safe hold).
constexpr float kPinchStart = 120.0f;
constexpr float kPinchInScale = 1.6f;
constexpr float kPinchOutScale = 0.4f;
constexpr float kZoomSettle = 1.0f;
// Looks in a row in which a drag did not move the view: the aim is at its limit.
constexpr int kStuckFrames = 6;
// Seconds the reticle rests on a zombie that shows no hit before it is left.
constexpr float kDeadAimTime = 1.0f;
// A scattered burst takes longer to show its first hit on a far zombie.
constexpr float kDeadAimTimeScattered = 3.0f;
// Seconds before a zombie left so is aimed at again; meanwhile the view stays wide.
constexpr float kUnreachableFor = 4.0f;
// A target the aim cannot reach in this long is left for another.
constexpr float kGiveUpAfter = 6.0f;
// How many zombies one look takes in, nearest the reticle first.
constexpr std::size_t kAttention = 6;
// The feet are this many head heights below the body's aim point.
constexpr float kFeetBelowBody = 4.0f;
// Threat: a big zombie counts as one this many times nearer; one this many pixels off the
// reticle as half as near.
constexpr float kBigThreat = 6.0f;
constexpr float kThreatOffset = 500.0f;
// How far ahead a moving target is led, in seconds.
constexpr float kLeadTime = 0.05f;
// Degrees above the aim's upper limit at which a falling barrel is worth aiming at already.
constexpr float kReachMargin = 3.0f;
// A barrel farther than this from the van has seconds to fly yet: the zombies come first.
constexpr float kBarrelWatchDistance = 100.0f;
// A thrown barrel is about this tall.
constexpr float kBarrelHeight = 0.9f;
// With nothing in sight this long, the view is swept across the field, this far a look.
constexpr float kScanAfter = 0.8f;
constexpr float kScanPixels = 50.0f;
// How far ahead of the reticle an arrow's target is taken to be, in pixels.
constexpr float kArrowPixels = 400.0f;
// Seconds between presses of a screen's button.
constexpr float kButtonGap = 0.5f;
// Seconds a button stands ready before it is pressed.
constexpr float kReadTime = 0.7f;

// What the player passes over: respins and offers paid with an advert. A lost wave's continue
// for an advert is taken, as the offer shows no other way on.
bool PassesOver(const UI::Button& button, FE::GameUI::PartKey screen)
{
    // The tool choice and its upgrade offer read their offers themselves.
    if (screen == FE::GameUI::ScreenTools || screen == FE::GameUI::ToolsUpgradeScreen)
    {
        return false;
    }
    const std::string label = Headless::ButtonLabel(button);
    return label.rfind("Respin", 0) == 0 ||
           (screen != FE::GameUI::ScreenRestart && label.find("advert") != std::string::npos);
}

bool OnScreen(glm::vec3 screen, float width, float height)
{
    return screen.z > 0 && screen.x >= 0 && screen.y >= 0 && screen.x <= width &&
           screen.y <= height;
}

// Whether any of the zombie's drawn parts is shown by a camera; one drawing nothing is seen by
// where it stands. Its body is its first renderer, so most looks stop there.
bool Drawn(const ThiefBase& zombie)
{
    const auto shown = [](const Render::Renderer* r) { return r->enabled() && r->isVisible(); };
    const auto* first = zombie.gameObject()->GetComponentInChildren<Render::Renderer>();
    if (first == nullptr || shown(first))
    {
        return true;
    }
    static std::vector<Render::Renderer*> renderers;
    renderers.clear();
    zombie.gameObject()->GetComponentsInChildren<Render::Renderer>(renderers);
    return std::any_of(renderers.begin(), renderers.end(), shown);
}

// Nothing drawn stands between the view and the point but the zombie itself: the sight line
// starts at the near plane, as everything nearer is not drawn.
bool InSight(const Render::Camera& camera, glm::vec3 screen, glm::vec3 point,
             const Engine::GameObject& self, Physics::LayerMask mask)
{
    const glm::vec3 from = camera.ScreenPointToRay(screen).origin;
    Physics::RaycastHit hit;
    if (!Physics::Linecast(from, point, hit, mask) || !hit.collider)
    {
        return true;
    }
    const Effector* root = EffectorAux::GetRootEffector<Effector>(*hit.collider);
    if ((root != nullptr && root->gameObject() == &self) ||
        hit.collider->transform()->IsChildOf(self.transform()))
    {
        return true;
    }
    return hit.distance >= glm::distance(from, point) - 0.25f;
}

ControlScheme Scheme()
{
    return Constants::GameGlobals::controlScheme;
}

// The quiet after a tap that a new touch would spoil: in the double-tap scheme a new touch
// cancels the pending shot and a second tap soon after is a zoom.
float QuietAfterTap()
{
    if (Scheme() != ControlScheme::TapToShootDoubleTapToZoom)
    {
        return 0.0f;
    }
    const SniperPlayer* sniper = SniperPlayer::instance();
    const float doubleTap = sniper != nullptr ? sniper->GetDoubleTapTime() : 0.0f;
    return std::max(Constants::GameGlobals::singleTapDelay, doubleTap) + 0.1f;
}

// Degrees above the horizon of a direction.
float Elevation(glm::vec3 direction)
{
    return glm::degrees(std::asin(std::clamp(direction.y, -1.0f, 1.0f)));
}

glm::vec2 ScreenSize()
{
    const Input::ScreenFacts& screen = Input::System::screen();
    return {static_cast<float>(screen.width), static_cast<float>(screen.height)};
}
}  // namespace

ScriptedPlayer::ScriptedPlayer(std::uint64_t seed) : state_(seed) {}

float ScriptedPlayer::Roll()
{
    // splitmix64: the same numbers on every platform.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

void ScriptedPlayer::Step()
{
    ++frame_;
    dt_ = Engine::Time::deltaTime();
    for (Finger* finger : {&aim_, &pinch_})
    {
        if (finger->down)
        {
            finger->heldFor += dt_;
        }
    }
    sinceTap_ += dt_;
    sinceZoom_ += dt_;
    sinceButton_ += dt_;
    // One the shots did not reach is looked at again after a while: it may have come out.
    if ((unreachableFor_ += dt_) > kUnreachableFor)
    {
        unreachable_ = {};
    }
    gadgets_.Step(dt_);

    seen_.clear();
    const GameStateManager* states = GameStateManager::instance();
    const bool playing = states != nullptr && states->isPlaying() && !states->isPaused;
    const Render::Camera* camera = Render::Camera::main();
    if (!playing || camera == nullptr)
    {
        target_ = {};
        // The next wave's view may start elsewhere: its reach is learnt again.
        reachUp_ = 90.0f;
        lastError_.reset();
        LiftWhenSafe();
        if (!playing)
        {
            PressScreenButton();
        }
        return;
    }
    Look(*camera);
    // While the view zooms, the target moves on screen by the zoom, not by the drag; how far
    // the view turned is seen by the scene sliding past, in pixels.
    const float fov = camera->fieldOfView();
    const glm::vec3 forward = camera->transform()->forward();
    zooming_ = std::abs(fov - lastFieldOfView_) > 0.01f * lastFieldOfView_;
    const float turned = std::acos(std::clamp(glm::dot(forward, lastForward_), -1.0f, 1.0f));
    turnedPixels_ = fov > 0 ? turned * ScreenSize().y / glm::radians(fov) : 0.0f;
    lastFieldOfView_ = fov;
    risenBy_ = Elevation(forward) - Elevation(lastForward_);
    lastForward_ = forward;
    if (tapFrame_ >= 0 || pinching_ != Zoom::None || doubleTapStage_ > 0)
    {
        // A gesture under way is finished whatever the view does meanwhile.
        PinchStep();
        return;
    }
    const Sighting* target = PickTarget();
    if (target == nullptr)
    {
        unseenFor_ += dt_;
        Scan();
        return;
    }
    unseenFor_ = 0;
    // Lead a moving target by where it will be when the drag has turned the view.
    glm::vec2 lead{0.0f};
    if (targetWasAt_ && dt_ > 0)
    {
        const glm::vec3 velocity = (target->headWorld - *targetWasAt_) / dt_;
        const glm::vec3 ahead =
            camera->WorldToScreenPoint(target->headWorld + kLeadTime * velocity);
        if (ahead.z > 0)
        {
            lead = glm::vec2(ahead) - target->head;
        }
    }
    targetWasAt_ = target->headWorld;
    if (reactIn_ > 0)
    {
        reactIn_ -= dt_;
        return;
    }
    // A big zombie unhurt throws barrels at the van; any hit stops that, so the quickest one, on
    // the body, comes first.
    // A machine gun scatters its shots: the body is the surer target.
    const bool manningGun = GadgetUse::ManningGun();
    const bool atHead = !aimAtBody_ && !target->unhurtBig && !manningGun && target->headInView &&
                        target->headPixels >= kMinHeadPixels;
    glm::vec2 point =
        (atHead ? target->head + offset_ * target->headPixels : target->body) + lead;
    const std::optional<GadgetUse::Choice> gadget = gadgets_.Ready();
    if (gadget && !gadget->atZombie && !aimAtBody_ && target->zombie &&
        Scheme() != ControlScheme::Casual)
    {
        // A placed gadget goes on the ground at the zombie's feet; where the aim cannot reach
        // them, the shot through the body finds the ground behind it.
        point = target->body - glm::vec2(0.0f, kFeetBelowBody * target->headPixels);
    }
    const glm::vec2 error = point - ReticlePixels();
    const float radius = std::max((atHead ? 0.35f : 0.8f) * target->headPixels, 1.5f);
    onTargetFrames_ = glm::length(error) <= radius ? onTargetFrames_ + 1 : 0;
    // The reticle resting on a zombie that shows no hit for long says the shot does not reach
    // it (it stands behind something, or too far): it is left for another.
    if (onTargetFrames_ == 1 && target->zombie)
    {
        healthOnAim_ = target->zombie->health;
    }
    deadAimFor_ = onTargetFrames_ > 0 && target->zombie && target->zombie->health >= healthOnAim_
                      ? deadAimFor_ + dt_
                      : 0.0f;
    if (deadAimFor_ > (manningGun ? kDeadAimTimeScattered : kDeadAimTime))
    {
        deadAimFor_ = 0;
        unreachable_ = target_;
        unreachableFor_ = 0;
        target_ = {};
        return;
    }

    ZoomFor(error, *target);
    if (pinching_ != Zoom::None || doubleTapStage_ > 0)
    {
        return;
    }
    if (gadget && UseGadget(*gadget))
    {
        return;
    }
    if (Scheme() != ControlScheme::Casual && !WillZoomIn(*target))
    {
        FireByTap();
        if (tapFrame_ >= 0)
        {
            return;
        }
    }
    Aim(error);
}

void ScriptedPlayer::Look(const Render::Camera& camera)
{
    const GameController* level = GameController::instance();
    const Physics::LayerMask mask =
        level != nullptr ? level->aimLayers : Physics::kDefaultRaycastLayers;
    const glm::vec3 up = camera.transform()->up();
    const float width = camera.pixelWidth();
    const float height = camera.pixelHeight();
    const glm::vec2 reticle = ReticlePixels();

    // Where each zombie would show, nearest the reticle first.
    onScreen_.clear();
    for (Pawn* pawn : Pawn::GetAllPawns())
    {
        ThiefBase* zombie = AsZombie(*pawn);
        if (zombie == nullptr || !zombie->inGame() || !zombie->gameObject()->activeInHierarchy())
        {
            continue;
        }
        const glm::vec3 root = zombie->transform()->position();
        Candidate c;
        c.zombie = zombie;
        // The head bone sits at the neck; the head is drawn above it.
        c.headWorld =
            zombie->headBone != nullptr
                ? zombie->headBone->position() + 0.5f * kHeadHeight * zombie->headBone->up()
                : root + (1.7f + 0.5f * kHeadHeight) * Engine::kUp;
        c.bodyWorld =
            zombie->hipBone != nullptr ? zombie->hipBone->position() : root + 1.0f * Engine::kUp;
        c.head = camera.WorldToScreenPoint(c.headWorld);
        c.body = camera.WorldToScreenPoint(c.bodyWorld);
        c.headOnScreen = OnScreen(c.head, width, height);
        c.bodyOnScreen = OnScreen(c.body, width, height);
        if (c.headOnScreen || c.bodyOnScreen)
        {
            c.offset = glm::distance(glm::vec2(c.head), reticle);
            onScreen_.push_back(c);
        }
    }
    std::stable_sort(onScreen_.begin(), onScreen_.end(),
                     [](const Candidate& a, const Candidate& b) { return a.offset < b.offset; });

    LookForBarrels(camera, mask);
    LookForTentacles(camera, mask);
    // Attention is limited: the nearest few that are really in sight, and the target.
    for (const Candidate& c : onScreen_)
    {
        const bool target = target_ && c.zombie->gameObject() == target_.get();
        if ((seen_.size() >= kAttention && !target) || !Drawn(*c.zombie))
        {
            continue;
        }
        const bool headInView =
            c.headOnScreen && InSight(camera, c.head, c.headWorld, *c.zombie->gameObject(), mask);
        // The body is looked for only where the head is hidden.
        const bool bodyInView =
            c.bodyOnScreen &&
            (headInView || InSight(camera, c.body, c.bodyWorld, *c.zombie->gameObject(), mask));
        if (!headInView && !bodyInView)
        {
            continue;
        }
        Sighting s;
        s.object = c.zombie->gameObject();
        s.zombie = c.zombie;
        s.headWorld = c.headWorld;
        s.big = c.zombie->isBig();
        // Its health bar shows once it has been hit.
        s.unhurtBig = s.big && c.zombie->health >= c.zombie->maxHealth;
        s.head = glm::vec2(c.head);
        s.body = bodyInView ? glm::vec2(c.body) : glm::vec2(c.head);
        s.headInView = headInView;
        s.elevation = Elevation(glm::normalize(c.bodyWorld - camera.transform()->position()));
        s.headPixels = glm::distance(
            s.head, glm::vec2(camera.WorldToScreenPoint(c.headWorld + kHeadHeight * up)));
        seen_.push_back(s);
    }
}

// A target seen as one point (a barrel, a tentacle), when it is on screen and in sight; its
// height on screen is a barrel's.
std::optional<ScriptedPlayer::Sighting> ScriptedPlayer::PointSighting(
    const Render::Camera& camera, Physics::LayerMask mask, glm::vec3 at,
    Engine::GameObject& object)
{
    const glm::vec3 screen = camera.WorldToScreenPoint(at);
    if (!OnScreen(screen, camera.pixelWidth(), camera.pixelHeight()) ||
        !InSight(camera, screen, at, object, mask))
    {
        return std::nullopt;
    }
    Sighting s;
    s.object = &object;
    s.head = s.body = glm::vec2(screen);
    s.headWorld = at;
    s.headInView = true;
    const glm::vec3 up = camera.transform()->up();
    s.headPixels = glm::distance(
        s.head, glm::vec2(camera.WorldToScreenPoint(at + 0.5f * kBarrelHeight * up)));
    return s;
}

void ScriptedPlayer::LookForBarrels(const Render::Camera& camera, Physics::LayerMask mask)
{
    const GetawayVan* van = GetawayVan::instance();
    for (const Throwable* barrel : Throwable::activeThrowables())
    {
        if (!barrel->flying() || !barrel->gameObject()->activeInHierarchy())
        {
            continue;
        }
        const glm::vec3 at = barrel->transform()->position();
        std::optional<Sighting> s =
            PointSighting(camera, mask, at, const_cast<Engine::GameObject&>(*barrel->gameObject()));
        if (!s)
        {
            continue;
        }
        s->elevation = Elevation(glm::normalize(at - camera.transform()->position()));
        s->toVan = van != nullptr ? glm::distance(at, van->transform()->position()) : 0.0f;
        seen_.push_back(*s);
    }
}

void ScriptedPlayer::LookForTentacles(const Render::Camera& camera, Physics::LayerMask mask)
{
    if (!TentacleSpawner::HasInstance())
    {
        return;
    }
    for (Tentacle* tentacle : TentacleSpawner::instance()->tentacles)
    {
        if (tentacle->Hidden() || tentacle->processing || !tentacle->inGame())
        {
            continue;
        }
        if (std::optional<Sighting> s = PointSighting(camera, mask,
                                                      tentacle->GetHitRoot()->position(),
                                                      *tentacle->gameObject()))
        {
            seen_.push_back(*s);
        }
    }
}

void ScriptedPlayer::Scan()
{
    if (unseenFor_ < kScanAfter)
    {
        LiftWhenSafe();
        return;
    }
    // An arrow at the scope's edge says where to look; one the view cannot turn to (the aim is
    // at its limit) gives way to the sweep.
    if (const auto arrow = HudArrows::Shown(); arrow && scanStuckFrames_ == 0)
    {
        Aim(kArrowPixels * *arrow);
        if (aim_.down && glm::length(lastDrag_) > 0.5f &&
            turnedPixels_ < 0.1f * glm::length(lastDrag_))
        {
            scanStuckFrames_ = 1;
        }
        return;
    }
    // The view stops turning at the aim's limit: the sweep turns back.
    if (aim_.down && glm::length(lastDrag_) > 0.5f && turnedPixels_ < 0.1f * glm::length(lastDrag_))
    {
        if (++scanStuckFrames_ > kStuckFrames)
        {
            scanStuckFrames_ = 0;
            scanDirection_ = -scanDirection_;
        }
    }
    else
    {
        scanStuckFrames_ = 0;
    }
    Aim(glm::vec2(scanDirection_ * kScanPixels, 0.0f));
}

const ScriptedPlayer::Sighting* ScriptedPlayer::PickTarget()
{
    // A zombie above the highest the aim reaches cannot be shot until it comes nearer.
    const auto reachable = [this](const Sighting& s)
    { return !s.zombie || s.elevation <= reachUp_ + kReachMargin; };
    const Sighting* current = nullptr;
    for (const Sighting& s : seen_)
    {
        if (target_ && s.object.get() == target_.get() && reachable(s))
        {
            current = &s;
        }
    }
    // A standing tentacle, or a barrel on its way to the van once it flies within the aim's
    // reach (or nearly: it comes down fast), comes before any zombie. With no zombie in sight
    // the aim waits under a barrel still out of reach.
    const Sighting* barrel = nullptr;
    const Sighting* waitFor = nullptr;
    for (const Sighting& s : seen_)
    {
        if (s.zombie)
        {
            continue;
        }
        if (s.toVan > kBarrelWatchDistance)
        {
            continue;
        }
        const bool mine = target_ && s.object.get() == target_.get();
        const bool inReach = s.elevation <= reachUp_ + kReachMargin;
        const Sighting*& slot = inReach ? barrel : waitFor;
        // The one aimed at keeps the aim; else the one about to land.
        if (slot == nullptr || mine ||
            (slot->object.get() != target_.get() && s.toVan < slot->toVan))
        {
            slot = &s;
        }
    }
    const bool zombieInSight = std::any_of(seen_.begin(), seen_.end(), [&](const Sighting& s)
                                           { return s.zombie && reachable(s); });
    if (barrel == nullptr && !zombieInSight)
    {
        barrel = waitFor;
    }
    if (current != nullptr && (current->zombie ? barrel == nullptr : current == barrel))
    {
        targetFor_ += dt_;
        if (targetFor_ < kGiveUpAfter || seen_.size() == 1 || !current->zombie)
        {
            return current;
        }
        givenUp_ = target_;
    }
    // The most dangerous zombie in sight: the nearest (the biggest head), a big one before the
    // others, and near the reticle before one far from it.
    const auto threat = [this](const Sighting& s)
    {
        const float offset = glm::distance(s.head, ReticlePixels());
        return s.headPixels * (s.big ? kBigThreat : 1.0f) / (1.0f + offset / kThreatOffset);
    };
    const Sighting* next = barrel;
    for (const Sighting& s : seen_)
    {
        if (barrel == nullptr && s.zombie && reachable(s) && s.object.get() != givenUp_.get() &&
            s.object.get() != unreachable_.get() &&
            (next == nullptr || threat(s) > threat(*next)))
        {
            next = &s;
        }
    }
    for (const Sighting& s : seen_)
    {
        if (next == nullptr && s.object.get() != unreachable_.get())
        {
            next = &s;
            givenUp_ = {};
        }
    }
    if (next == nullptr)
    {
        target_ = {};
        return nullptr;
    }
    const bool wasAiming = static_cast<bool>(target_);
    target_ = next->object;
    targetIsBarrel_ = !next->zombie;
    targetFor_ = 0;
    targetWasAt_.reset();
    // A person reacts to what appears; the eyes move on from a kill without that pause.
    reactIn_ = wasAiming ? 0.0f : 0.15f + 0.25f * Roll();
    offset_ = next->zombie ? glm::vec2(0.3f * (Roll() - 0.5f), 0.3f * (Roll() - 0.5f))
                           : glm::vec2(0.0f);
    aimAtBody_ = false;
    stuckFrames_ = 0;
    lastError_.reset();
    onTargetFrames_ = 0;
    return next;
}

void ScriptedPlayer::Aim(glm::vec2 error)
{
    if (!aim_.down)
    {
        lastError_.reset();
        if (sinceTap_ < QuietAfterTap())
        {
            return;
        }
        const glm::vec2 jitter{40.0f * (Roll() - 0.5f), 40.0f * (Roll() - 0.5f)};
        if (const auto spot = FreeSpot(kDragSpot * ScreenSize() + jitter))
        {
            Begin(aim_, *spot);
        }
        return;
    }
    if (!FreeToAct(aim_))
    {
        return;
    }
    // Look again: how far the last drag turned the view tells how far to drag now.
    if (lastError_ && glm::length(lastDrag_) > 0.5f)
    {
        // How far the scene slid past for the last drag; a target's own motion does not count.
        const float measured = turnedPixels_ / glm::length(lastDrag_);
        const bool stuck = turnedPixels_ < 0.1f * glm::length(lastDrag_);
        if (!zooming_ && !stuck && measured > 0.2f && measured < 60.0f)
        {
            pixelsPerDrag_ = 0.6f * pixelsPerDrag_ + 0.4f * measured;
        }
        // Dragging on without the view turning: the aim is at its limit.
        stuckFrames_ = stuck ? stuckFrames_ + 1 : 0;
        // Dragging up while the view turns only sideways also says the view goes no higher.
        const bool pitchStuck = lastDrag_.y > 0.5f && risenBy_ < 0.01f;
        pitchStuckFrames_ = pitchStuck ? pitchStuckFrames_ + 1 : 0;
        if ((stuckFrames_ > kStuckFrames && lastDrag_.y > std::abs(lastDrag_.x)) ||
            pitchStuckFrames_ > kStuckFrames)
        {
            // The view goes no higher: what flies above this is out of reach for now.
            reachUp_ = Elevation(lastForward_);
        }
        if (stuckFrames_ > kStuckFrames && !targetIsBarrel_)
        {
            stuckFrames_ = 0;
            if (!aimAtBody_)
            {
                aimAtBody_ = true;
            }
            else
            {
                givenUp_ = target_;
                target_ = {};
            }
        }
    }
    glm::vec2 drag = error * (kApproach / pixelsPerDrag_);
    const float length = glm::length(drag);
    if (length > kMaxDragPixels)
    {
        drag *= kMaxDragPixels / length;
    }
    lastError_ = error;
    if (length < 0.05f)
    {
        lastDrag_ = glm::vec2(0.0f);
        return;
    }
    const glm::vec2 size = ScreenSize();
    const glm::vec2 to = aim_.at + drag;
    if (glm::any(glm::lessThan(to, kEdgeMargin * size)) ||
        glm::any(glm::greaterThan(to, (1.0f - kEdgeMargin) * size)))
    {
        // The thumb ran out of room: lift it and put it back down.
        lastError_.reset();
        if (aim_.heldFor >= kSafeHold)
        {
            End(aim_);
        }
        return;
    }
    Move(aim_, to);
    lastDrag_ = drag;
}

void ScriptedPlayer::FireByTap()
{
    const float gap = std::max(QuietAfterTap(), 0.35f);
    if (onTargetFrames_ < 2 || sinceTap_ < gap || pinch_.down || !FreeToAct(pinch_))
    {
        return;
    }
    // The other thumb taps while the aiming one holds the view.
    const glm::vec2 jitter{30.0f * (Roll() - 0.5f), 30.0f * (Roll() - 0.5f)};
    if (const auto spot = FreeSpot(kTapSpot * ScreenSize() + jitter); spot && Begin(pinch_, *spot))
    {
        tapFrame_ = frame_;
    }
}

bool ScriptedPlayer::UseGadget(const GadgetUse::Choice& gadget)
{
    if (onTargetFrames_ < 2 || sinceTap_ < QuietAfterTap() || pinch_.down || !FreeToAct(pinch_))
    {
        return false;
    }
    // The button is tapped like a shot, with the thumb that does not aim.
    if (!Begin(pinch_, gadget.button))
    {
        return false;
    }
    tapFrame_ = frame_;
    gadgets_.Pressed();
    return true;
}

void ScriptedPlayer::ZoomFor(glm::vec2 error, const Sighting& target)
{
    const ControlScheme scheme = Scheme();
    const SniperPlayer* sniper = SniperPlayer::instance();
    if (sniper == nullptr || sniper->shouldAllowAutoZoom() || sinceZoom_ < kZoomSettle)
    {
        return;
    }
    // Zoom only while the target is near the reticle, so that it stays in the narrower view.
    if (glm::length(error) > 0.15f * ScreenSize().y)
    {
        return;
    }
    const bool far = target.headPixels < kFarHeadPixels;
    const bool near = target.headPixels > kNearHeadPixels;
    if (scheme == ControlScheme::TapToShootDoubleTapToZoom)
    {
        if ((far && !zoomedIn_) || (near && zoomedIn_))
        {
            if (aim_.down)
            {
                if (aim_.heldFor >= kSafeHold && FreeToAct(aim_))
                {
                    End(aim_);
                }
                return;
            }
            if (sinceTap_ >= QuietAfterTap())
            {
                doubleTapStage_ = 1;
                zoomedIn_ = !zoomedIn_;
                PinchStep();
            }
        }
        return;
    }
    // The pinch: with the aiming thumb down, the other spreads to zoom in or closes to zoom out.
    if ((!far && !near) || !aim_.down || pinch_.down || !FreeToAct(pinch_))
    {
        return;
    }
    const glm::vec2 at = aim_.at + glm::vec2(kPinchStart, 0.0f);
    if (at.x > (1.0f - kEdgeMargin) * ScreenSize().x)
    {
        return;
    }
    // Look again after a pinch: one that did not change the view says the zoom is at its end.
    const Zoom wanted = far ? Zoom::In : Zoom::Out;
    if (wanted == lastPinch_ && target.object.get() == pinchedAt_.get() &&
        std::abs(target.headPixels - headPixelsAtPinch_) < 0.2f * headPixelsAtPinch_)
    {
        return;
    }
    if (Begin(pinch_, at))
    {
        pinching_ = lastPinch_ = wanted;
        pinchedAt_ = target.object;
        headPixelsAtPinch_ = target.headPixels;
        pinchFrames_ = 0;
    }
}

bool ScriptedPlayer::WillZoomIn(const Sighting& target) const
{
    if (target.headPixels >= kFarHeadPixels)
    {
        return false;
    }
    if (Scheme() == ControlScheme::TapToShootDoubleTapToZoom)
    {
        return !zoomedIn_;
    }
    // Until a pinch in at this target has shown that the zoom is at its end.
    return !(lastPinch_ == Zoom::In && target.object.get() == pinchedAt_.get() &&
             std::abs(target.headPixels - headPixelsAtPinch_) < 0.2f * headPixelsAtPinch_);
}

void ScriptedPlayer::PinchStep()
{
    if (tapFrame_ >= 0)
    {
        // A tap ends the frame after it went down.
        if (frame_ > tapFrame_ && End(pinch_))
        {
            tapFrame_ = -1;
            sinceTap_ = 0;
        }
        return;
    }
    if (doubleTapStage_ > 0)
    {
        // Down, up, down, up on one spot, a frame each.
        const bool done = doubleTapStage_ % 2 == 1
                              ? (!aim_.down && Begin(aim_, kDragSpot * ScreenSize()))
                              : (aim_.down && End(aim_));
        if (done && ++doubleTapStage_ > 4)
        {
            doubleTapStage_ = 0;
            sinceTap_ = 0;
            sinceZoom_ = 0;
        }
        return;
    }
    if (pinching_ == Zoom::None || !FreeToAct(pinch_))
    {
        return;
    }
    ++pinchFrames_;
    const int frames =
        std::max(8, static_cast<int>(std::ceil(kSafeHold / std::max(dt_, 1e-3f))) + 1);
    const float scale = pinching_ == Zoom::In ? kPinchInScale : kPinchOutScale;
    const float share =
        std::min(static_cast<float>(pinchFrames_) / static_cast<float>(frames), 1.0f);
    const float distance = kPinchStart * (1.0f + (scale - 1.0f) * share);
    if (pinchFrames_ <= frames)
    {
        Move(pinch_, aim_.at + glm::vec2(distance, 0.0f));
    }
    else if (pinch_.heldFor >= kSafeHold && End(pinch_))
    {
        pinching_ = Zoom::None;
        sinceZoom_ = 0;
    }
}

void ScriptedPlayer::PressScreenButton()
{
    const FE::GameUI* ui = FE::GameUI::instance();
    if (aim_.down)
    {
        // A press lasts one frame.
        if (frame_ > buttonFrame_ && End(aim_))
        {
            sinceButton_ = 0;
        }
        return;
    }
    if (ui == nullptr || sinceButton_ < kButtonGap || pinch_.down)
    {
        return;
    }
    // The screens that wait for a press, the one on top first.
    static constexpr std::array kScreens{
        FE::GameUI::GeneralModal,     FE::GameUI::ScreenRestart,
        FE::GameUI::ScreenTools,      FE::GameUI::ToolsUpgradeScreen,
        FE::GameUI::ScreenWheel,      FE::GameUI::WaveCompleteScreen,
        FE::GameUI::ScreenEndOfStage, FE::GameUI::ScreenEndOfChapter,
        FE::GameUI::ScreenStory,
    };
    static std::vector<UI::Button*> buttons;
    std::vector<UI::RaycastResult> hits;
    const UI::EventSystem* events = UI::EventSystem::current();
    for (const FE::GameUI::PartKey key : kScreens)
    {
        const Engine::GameObject* screen = ui->part(key).gameObject();
        if (screen == nullptr || !screen->activeInHierarchy())
        {
            continue;
        }
        buttons.clear();
        screen->GetComponentsInChildren<UI::Button>(buttons);
        if (key == FE::GameUI::ScreenTools && !toolCards_.Order(buttons))
        {
            return;
        }
        if (key == FE::GameUI::ToolsUpgradeScreen)
        {
            ToolCards::OrderUpgrade(buttons);
        }
        for (const UI::Button* button : buttons)
        {
            const auto* rect = button->GetComponent<UI::RectTransform>();
            if (!button->IsInteractable() || rect == nullptr || PassesOver(*button, key))
            {
                continue;
            }
            const glm::vec2 centre = rect->screenRect().center();
            // Pressed only where the screen shows it on top.
            if (events != nullptr)
            {
                events->RaycastAll(centre, hits);
                if (hits.empty() || hits.front().gameObject == nullptr ||
                    !hits.front().gameObject->transform()->IsChildOf(button->transform()))
                {
                    continue;
                }
            }
            // A person reads what a button offers before pressing it.
            if (candidate_.get() != button)
            {
                candidate_ = const_cast<UI::Button*>(button);
                candidateFor_ = 0;
                return;
            }
            candidateFor_ += dt_;
            if (candidateFor_ >= kReadTime && Begin(aim_, centre))
            {
                buttonFrame_ = frame_;
                candidate_ = nullptr;
            }
            return;
        }
    }
}

void ScriptedPlayer::LiftWhenSafe()
{
    if (tapFrame_ >= 0 || doubleTapStage_ > 0)
    {
        PinchStep();
        return;
    }
    pinching_ = Zoom::None;
    for (Finger* finger : {&pinch_, &aim_})
    {
        if (finger->down && finger->heldFor >= kSafeHold)
        {
            End(*finger);
        }
    }
}

bool ScriptedPlayer::FreeToAct(const Finger& finger) const
{
    return finger.lastEventFrame != frame_;
}

bool ScriptedPlayer::Begin(Finger& finger, glm::vec2 at)
{
    if (finger.down || !FreeToAct(finger))
    {
        return false;
    }
    Input::System::AddTouchEvent(finger.id, Input::TouchPhase::Began, at);
    finger.down = true;
    finger.at = at;
    finger.heldFor = 0;
    finger.lastEventFrame = frame_;
    return true;
}

bool ScriptedPlayer::Move(Finger& finger, glm::vec2 to)
{
    if (!finger.down || !FreeToAct(finger))
    {
        return false;
    }
    Input::System::AddTouchEvent(finger.id, Input::TouchPhase::Moved, to);
    finger.at = to;
    finger.lastEventFrame = frame_;
    return true;
}

bool ScriptedPlayer::End(Finger& finger)
{
    if (!finger.down || !FreeToAct(finger))
    {
        return false;
    }
    Input::System::AddTouchEvent(finger.id, Input::TouchPhase::Ended, finger.at);
    finger.down = false;
    finger.lastEventFrame = frame_;
    return true;
}

std::optional<glm::vec2> ScriptedPlayer::FreeSpot(glm::vec2 wanted) const
{
    const UI::EventSystem* events = UI::EventSystem::current();
    if (events == nullptr)
    {
        return wanted;
    }
    static constexpr std::array<glm::vec2, 5> kNudges{glm::vec2(0, 0), glm::vec2(-80, 0),
                                                      glm::vec2(0, 80), glm::vec2(-80, 80),
                                                      glm::vec2(-160, -40)};
    std::vector<UI::RaycastResult> hits;
    for (const glm::vec2 nudge : kNudges)
    {
        events->RaycastAll(wanted + nudge, hits);
        if (hits.empty())
        {
            return wanted + nudge;
        }
    }
    return std::nullopt;
}

ThiefBase* ScriptedPlayer::AsZombie(Pawn& pawn)
{
    // The kind of each pawn class is worked out once: a cast per pawn and look costs more
    // than the rest of the look.
    const std::type_info* type = &typeid(pawn);
    for (const auto& [known, zombie] : pawnKinds_)
    {
        if (known == type)
        {
            return zombie ? static_cast<ThiefBase*>(&pawn) : nullptr;
        }
    }
    ThiefBase* zombie = dynamic_cast<ThiefBase*>(&pawn);
    pawnKinds_.emplace_back(type, zombie != nullptr);
    return zombie;
}

glm::vec2 ScriptedPlayer::ReticlePixels() const
{
    return SniperServices::ReticleCenter() * ScreenSize();
}
