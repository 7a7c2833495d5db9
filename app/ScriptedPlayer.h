#pragma once
// The player `holdout play` runs without a touch script. Once a frame it looks at the screen
// as a person would (the main camera's view of the zombies, the reticle, the in-run screens'
// buttons) and answers with its fingers through the input queue: it drags to aim and looks
// again until the reticle rests on a head, taps to fire and pinches or double-taps to zoom as
// the control scheme asks, and presses the button a screen between waves waits for. Its
// choices depend only on what it sees and its seed, so a seed gives the same run.

#include <cstdint>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "app/GadgetUse.h"
#include "app/ToolCards.h"
#include "platform/engine/Handle.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Selectables.h"

namespace Engine
{
class GameObject;
}
class Pawn;
class ThiefBase;
namespace Render
{
class Camera;
}

class ScriptedPlayer
{
public:
    // A zombie, a barrel thrown at the van or a tentacle, as the screen shows it this frame:
    // pixels, origin bottom left.
    struct Sighting
    {
        Engine::Handle<Engine::GameObject> object;
        Engine::Handle<ThiefBase> zombie;  // none for a barrel or a tentacle
        glm::vec2 head{0.0f};
        glm::vec2 body{0.0f};
        glm::vec3 headWorld{0.0f};
        float headPixels = 0;  // the head's height on screen
        bool headInView = false;
        bool big = false;  // a big zombie: it throws barrels at the van from afar
        bool unhurtBig = false;
        float elevation = 0;  // degrees above the horizon (a barrel's, a zombie's body)
        float toVan = 0;      // a barrel's distance from the van, metres
    };

    explicit ScriptedPlayer(std::uint64_t seed);

    // Looks at the frame about to be stepped and queues this frame's touches; call once before
    // each world step.
    void Step();

    // What the last look saw: barrels in flight, standing tentacles, then the few zombies
    // nearest the reticle and the one aimed at, nearest the reticle first.
    const std::vector<Sighting>& seen() const { return seen_; }

private:
    // One finger: at most one event of it is queued a frame, as the input queue applies them.
    struct Finger
    {
        int id = 0;
        bool down = false;
        glm::vec2 at{0.0f};
        float heldFor = 0;  // seconds since it went down
        int lastEventFrame = -1;
    };
    enum class Zoom : std::uint8_t
    {
        None,
        In,
        Out,
    };

    void Look(const Render::Camera& camera);
    static std::optional<Sighting> PointSighting(const Render::Camera& camera,
                                                 Physics::LayerMask mask, glm::vec3 at,
                                                 Engine::GameObject& object);
    void LookForBarrels(const Render::Camera& camera, Physics::LayerMask mask);
    // Standing tentacles strike the van wherever they are: they come before the zombies.
    void LookForTentacles(const Render::Camera& camera, Physics::LayerMask mask);
    // Sweeps the view across the field while nothing is in sight.
    void Scan();
    const Sighting* PickTarget();
    void Aim(glm::vec2 error);
    void FireByTap();
    // Presses a ready gadget button once the aim rests where its gadget wants it; true when
    // the press went down.
    bool UseGadget(const GadgetUse::Choice& gadget);
    void ZoomFor(glm::vec2 error, const Sighting& target);
    // A far head is zoomed in on before the tap: a shot now would likely miss it.
    bool WillZoomIn(const Sighting& target) const;
    void PinchStep();
    void PressScreenButton();
    void LiftWhenSafe();

    bool Begin(Finger& finger, glm::vec2 at);
    bool Move(Finger& finger, glm::vec2 to);
    bool End(Finger& finger);
    bool FreeToAct(const Finger& finger) const;
    // A spot to put a finger down near `wanted` that no interface element takes.
    std::optional<glm::vec2> FreeSpot(glm::vec2 wanted) const;
    glm::vec2 ReticlePixels() const;
    ThiefBase* AsZombie(Pawn& pawn);

    // A number in [0, 1) from the seeded sequence.
    float Roll();

    std::uint64_t state_;
    int frame_ = 0;
    float dt_ = 0;
    Finger aim_{0};
    Finger pinch_{1};
    std::vector<Sighting> seen_;
    // A zombie on screen before the look checks what hides it.
    struct Candidate
    {
        ThiefBase* zombie = nullptr;
        glm::vec3 headWorld{0.0f}, bodyWorld{0.0f};
        glm::vec3 head{0.0f}, body{0.0f};
        bool headOnScreen = false, bodyOnScreen = false;
        float offset = 0;  // pixels from the reticle
    };
    std::vector<std::pair<const std::type_info*, bool>> pawnKinds_;
    std::vector<Candidate> onScreen_;

    Engine::Handle<Engine::GameObject> target_;
    bool targetIsBarrel_ = false;
    // The highest the aim reaches, degrees above the horizon, once the view has stopped there.
    float reachUp_ = 90.0f;
    float targetFor_ = 0;     // seconds on the current target
    float reactIn_ = 0;       // seconds still to wait before the first move at a new target
    glm::vec2 offset_{0.0f};  // where on the head it aims, in head heights
    Engine::Handle<Engine::GameObject> givenUp_;
    // A zombie that showed no hit under the reticle, and how long ago it was left.
    Engine::Handle<Engine::GameObject> unreachable_;
    float unreachableFor_ = 0;
    // Where the target showed at the last look: its motion on screen is led.
    std::optional<glm::vec3> targetWasAt_;
    float unseenFor_ = 0;  // seconds with nothing in sight
    float scanDirection_ = 1.0f;
    int scanStuckFrames_ = 0;
    // The head is out of the aim's reach: the body is aimed at.
    bool aimAtBody_ = false;
    int stuckFrames_ = 0;
    // Looks in a row in which a drag upwards did not raise the view.
    int pitchStuckFrames_ = 0;
    float risenBy_ = 0;  // degrees the view rose since the last look

    // The closed loop: pixels the view turned per pixel of drag, as last measured.
    float pixelsPerDrag_ = 3.0f;
    float lastFieldOfView_ = 0;
    glm::vec3 lastForward_{0.0f};
    bool zooming_ = false;
    float turnedPixels_ = 0;  // how far the view turned since the last look
    std::optional<glm::vec2> lastError_;
    glm::vec2 lastDrag_{0.0f};

    // Taps and zoom gestures.
    float sinceTap_ = 1e6f;
    int tapFrame_ = -1;  // the frame the tap went down; -1 when none is under way
    int onTargetFrames_ = 0;
    float deadAimFor_ = 0;    // seconds on a zombie that shows no hit
    float healthOnAim_ = 0;   // its health when the reticle came to rest on it
    Zoom pinching_ = Zoom::None;
    Zoom lastPinch_ = Zoom::None;
    Engine::Handle<Engine::GameObject> pinchedAt_;
    float headPixelsAtPinch_ = 0;
    int pinchFrames_ = 0;
    float sinceZoom_ = 1e6f;
    bool zoomedIn_ = false;
    int doubleTapStage_ = 0;

    float sinceButton_ = 1e6f;
    int buttonFrame_ = -1;
    // The button about to be pressed and how long it has stood ready.
    Engine::Handle<UI::Button> candidate_;
    float candidateFor_ = 0;

    GadgetUse gadgets_;
    ToolCards toolCards_;
};
