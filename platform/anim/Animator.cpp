/*
 * Runs the state machine of an animator controller on a game object. In each frame's Animation
 * phase an enabled animator steps its layers one by one, works out root motion from the first
 * layer, and last delivers the clip events it passed on the way. Parameter values, layer runs and
 * behaviours are addressed by the indexes of the bound controller's definition, so Bind rebuilds
 * all three when the controller changes. Setters and Play only store a value or a request, which
 * the layers read when they are next stepped.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/LiveList.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace Anim
{
namespace
{
void StepAll();

// Enabled animators, stepped in the order they were enabled.
Engine::LiveList<Animator>& Animators()
{
    static auto& animators = *new Engine::LiveList<Animator>;  // outlives objects torn down at exit
    static const int registration = Engine::FrameSystems::Add(Engine::FramePhase::Animation, 0,
                                                              &StepAll, [] { animators.Clear(); });
    (void)registration;
    return animators;
}

void Warn(const std::string& text, const Engine::Object* context)
{
    Engine::Console::Write(Engine::LogLevel::Warning, text, context);
}

}  // namespace

// Lets the frame step reach the animator's own update.
struct AnimatorRegistryAccess
{
    static void Tick(Animator& a) { a.Update(Engine::Time::deltaTime()); }
};

namespace
{
void StepAll()
{
    Animators().ForEach(
        [](Animator& a)
        {
            // Being on the list is not enough: the object may be inactive while its animator is
            // still registered.
            if (a.isActiveAndEnabled())
            {
                AnimatorRegistryAccess::Tick(a);
            }
        });
}
}  // namespace

void RegisterComponentTypes()
{
    Engine::ComponentTypes::Register<Animator>("Animator");
}

// Copies the controller and settings but none of the playback. Bind gives the copy its own
// behaviours, default parameter values and fresh layers.
Animator::Animator(const Animator& other)
    : Engine::Component(other),
      controller_(other.controller_),
      speed_(other.speed_),
      applyRootMotion_(other.applyRootMotion_)
{
    Bind();
}

Animator::~Animator()
{
    // Takes an animator that is destroyed while registered off the list, so that StepAll does not
    // reach a dead object.
    OnDisable();
}

void Animator::OnEnable()
{
    Animators().Add(this, registryIndex_);
}

void Animator::OnDisable()
{
    if (registryIndex_ >= 0)
    {
        Animators().Remove(registryIndex_);
    }
}

void Animator::SetController(ControllerPtr controller)
{
    // Bind would clear layers_ and behaviours_ while StepLayer and the behaviour loops are still
    // using them.
    if (updating_)
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "[ERROR]Anim: a controller cannot be changed during its own update",
                               this);
        return;
    }
    controller_ = std::move(controller);
    Bind();
}

void Animator::Bind()
{
    layers_.clear();
    values_.clear();
    behaviours_.clear();
    if (!controller_)
    {
        return;
    }
    const AnimatorController& def = controller_->definition();
    for (const ParameterDef& p : def.parameters())
    {
        // Triggers start unset whatever default they carry. All types share this float list: a
        // bool is 0 or 1, and an integer is exact only up to 16777216 in size.
        values_.push_back(p.type == ParameterType::Trigger ? 0.0f : p.defaultValue);
    }
    layers_.resize(def.layers().size());
    for (std::size_t l = 0; l < def.layers().size(); ++l)
    {
        const auto& states = def.layers()[l].states;
        for (std::size_t s = 0; s < states.size(); ++s)
        {
            for (const BehaviourDef& b : states[s].behaviours)
            {
                auto behaviour = StateBehaviours::Create(b.type);
                if (!behaviour)
                {
                    Engine::Console::Write(Engine::LogLevel::Error,
                                           "[ERROR]Anim: unknown state behaviour '" + b.type +
                                               "' on state '" + states[s].path + "' of '" +
                                               def.name() + "'",
                                           this);
                    // An unknown behaviour is left out, and the rest of the controller still
                    // plays. A refused property below only logs; that behaviour is kept.
                    continue;
                }
                for (const auto& [key, value] : b.properties)
                {
                    if (!behaviour->SetProperty(key, value))
                    {
                        Engine::Console::Write(Engine::LogLevel::Error,
                                               "[ERROR]Anim: state behaviour '" + b.type +
                                                   "' takes no value " + key + "=" + value,
                                               this);
                    }
                }
                // The objects belong to this animator; the two indexes tie each one to the state
                // that declares it.
                behaviours_.push_back(
                    {std::move(behaviour), static_cast<int>(l), static_cast<int>(s)});
            }
        }
    }
}

// The shared check behind the getters and setters. It returns -1 after a warning when there is no
// controller, the hash is unknown or the type differs. The verb is more than text for the warning:
// "GetBool" is also what allows a trigger to be read.
int Animator::ParameterIndex(std::int32_t id, ParameterType type, const char* verb) const
{
    if (!controller_)
    {
        Warn(std::string("Animator::") + verb + ": no controller is playing", this);
        return -1;
    }
    const int index = controller_->definition().FindParameter(id);
    // A missing parameter borrows the requested type so that the list is not read at index -1; the
    // index test in `fits` still refuses it.
    const ParameterType actual =
        index >= 0 ? controller_->definition().parameters()[static_cast<std::size_t>(index)].type
                   : type;
    // A trigger reads like a bool.
    const bool readsTrigger = type == ParameterType::Bool && actual == ParameterType::Trigger &&
                              std::string_view(verb) == "GetBool";
    const bool fits = index >= 0 && (actual == type || readsTrigger);
    if (!fits)
    {
        Warn(std::string("Animator::") + verb + ": parameter 'Hash " + std::to_string(id) +
                 "' does not exist or has another type",
             this);
        return -1;
    }
    return index;
}

void Animator::SetFloat(std::int32_t id, float value)
{
    if (const int i = ParameterIndex(id, ParameterType::Float, "SetFloat"); i >= 0)
    {
        values_[static_cast<std::size_t>(i)] = value;
    }
}

float Animator::GetFloat(std::int32_t id) const
{
    const int i = ParameterIndex(id, ParameterType::Float, "GetFloat");
    // A failed lookup reads as 0, which only the warning tells apart from a stored 0.
    return i >= 0 ? values_[static_cast<std::size_t>(i)] : 0.0f;
}

void Animator::SetInteger(std::int32_t id, int value)
{
    if (const int i = ParameterIndex(id, ParameterType::Int, "SetInteger"); i >= 0)
    {
        values_[static_cast<std::size_t>(i)] = static_cast<float>(value);
    }
}

int Animator::GetInteger(std::int32_t id) const
{
    const int i = ParameterIndex(id, ParameterType::Int, "GetInteger");
    return i >= 0 ? static_cast<int>(values_[static_cast<std::size_t>(i)]) : 0;
}

void Animator::SetBool(std::int32_t id, bool value)
{
    if (const int i = ParameterIndex(id, ParameterType::Bool, "SetBool"); i >= 0)
    {
        values_[static_cast<std::size_t>(i)] = value ? 1.0f : 0.0f;
    }
}

bool Animator::GetBool(std::int32_t id) const
{
    const int i = ParameterIndex(id, ParameterType::Bool, "GetBool");
    return i >= 0 && values_[static_cast<std::size_t>(i)] != 0.0f;
}

void Animator::SetTrigger(std::int32_t id)
{
    if (const int i = ParameterIndex(id, ParameterType::Trigger, "SetTrigger"); i >= 0)
    {
        // Stays set over any number of updates until a transition that tests it starts,
        // ResetTrigger clears it or the controller is bound again.
        values_[static_cast<std::size_t>(i)] = 1.0f;
    }
}

void Animator::ResetTrigger(std::int32_t id)
{
    if (const int i = ParameterIndex(id, ParameterType::Trigger, "ResetTrigger"); i >= 0)
    {
        values_[static_cast<std::size_t>(i)] = 0.0f;
    }
}

int Animator::FindState(int layer, std::int32_t hash) const
{
    const auto& states = controller_->definition().layers()[static_cast<std::size_t>(layer)].states;
    for (std::size_t i = 0; i < states.size(); ++i)
    {
        const StateDef& s = states[i];
        // The full path, the path or the short name may match, and the first state in definition
        // order wins. States that share a short name therefore need a path to be told apart.
        if (s.fullPathHash == hash || s.pathHash == hash || s.shortNameHash == hash)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime)
{
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::Play(std::int32_t stateHash, int layer, float normalizedTime)
{
    if (layer < 0 || layer >= layerCount())
    {
        Warn("Animator::Play: no layer " + std::to_string(layer), this);
        return;
    }
    const int state = FindState(layer, stateHash);
    if (state < 0)
    {
        Warn("Animator::Play: state 'Hash " + std::to_string(stateHash) + "' could not be found",
             this);
        return;
    }
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    // Only a request: StepLayer makes the change, so exit and enter callbacks do not run inside
    // Play. A second Play before that step replaces the first.
    run.pendingPlay = state;
    // NaN or infinity would spoil every time computed from it, so the state starts at 0 instead.
    run.pendingTime = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
}

const StateDef& Animator::State(int layer, int state) const
{
    return controller_->definition()
        .layers()[static_cast<std::size_t>(layer)]
        .states[static_cast<std::size_t>(state)];
}

// Null when the state names no clip. Callers then count a length of 1 second, no events and no
// root motion.
const AnimationClip* Animator::ClipOf(const StateDef& state) const
{
    if (state.clip < 0)
    {
        return nullptr;
    }
    return controller_
        ->Resolve(controller_->definition().clips()[static_cast<std::size_t>(state.clip)])
        .get();
}

float Animator::StateLength(const StateDef& state) const
{
    const AnimationClip* clip = ClipOf(state);
    const float clipLength = clip != nullptr ? clip->length() : 1.0f;
    const float speed = std::fabs(state.speed);
    // Seconds at the state's own speed: a 2 s clip at speed 4 or -4 lasts 0.5 s. Speed 0 gives the
    // plain clip length to avoid dividing by zero, and the animator's speed_ is not counted in.
    return speed > 0 ? clipLength / speed : clipLength;
}

AnimatorStateInfo Animator::Info(int layer, int state, float time) const
{
    AnimatorStateInfo info;
    // A negative index stands for no state, as when the next state is asked for outside a
    // transition.
    if (state < 0)
    {
        return info;
    }
    const StateDef& s = State(layer, state);
    info.fullPathHash = s.fullPathHash;
    info.pathHash = s.pathHash;
    info.shortNameHash = s.shortNameHash;
    info.tagHash = s.tagHash;
    info.length = StateLength(s);
    info.normalizedTime = time;
    info.speed = s.speed;
    const AnimationClip* clip = ClipOf(s);
    info.loop = clip != nullptr && clip->isLooping();
    return info;
}

void Animator::Enter(int layer, int state)
{
    const AnimatorStateInfo info = Info(layer, state, 0);
    // The callbacks run while updating_ is set, so SetController is refused and the list cannot be
    // rebuilt under this loop.
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
    {
        if (behaviours_[i].layer == layer && behaviours_[i].state == state)
        {
            behaviours_[i].behaviour->OnStateEnter(*this, info, layer);
        }
    }
}

void Animator::Exit(int layer, int state, float time)
{
    const AnimatorStateInfo info = Info(layer, state, time);
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
    {
        if (behaviours_[i].layer == layer && behaviours_[i].state == state)
        {
            behaviours_[i].behaviour->OnStateExit(*this, info, layer);
        }
    }
}

void Animator::UpdateBehaviours(int layer, int state, float time)
{
    // Saves building the state info, which resolves the clip, on every update of a controller
    // without behaviours.
    if (behaviours_.empty())
    {
        return;
    }
    const AnimatorStateInfo info = Info(layer, state, time);
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
    {
        if (behaviours_[i].layer == layer && behaviours_[i].state == state)
        {
            behaviours_[i].behaviour->OnStateUpdate(*this, info, layer);
        }
    }
}

// Collects the events passed as normalized time goes from `from` to `to`. The start is included
// and the end is not, so the next update, starting at `to`, neither repeats nor misses one.
void Animator::Queue(const AnimationClip& clip, float from, float to)
{
    // At most this many passes of a looping clip raise events in one update.
    constexpr int kMaxPasses = 4;
    const auto& events = clip.events();
    auto push = [&](std::size_t index)
    {
        // Events that no longer fit are dropped; the list does not grow here.
        if (pendingCount_ < pending_.size())
        {
            pending_[pendingCount_++] = {&clip, index};
        }
    };
    if (!clip.isLooping())
    {
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            const float n = events[i].time / clip.length();
            // An event at the very end of the clip has n = 1, which the usual range would leave
            // out when time stops at 1. It fires in the step that reaches 1, and the test on
            // `from` keeps it from firing again.
            if (n < 1 ? (from <= n && n < to) : (from < 1 && to >= 1))
            {
                push(i);
            }
        }
        return;
    }
    // The whole part of the time counts passes. From 1.8 to 2.3, first is 1 and there are 2
    // passes: one covers 0.8 to 1, the other 0 to 0.3.
    const float first = std::floor(from);
    const int passes = std::min(kMaxPasses, static_cast<int>(std::floor(to) - first) + 1);
    for (int pass = 0; pass < passes; ++pass)
    {
        const float base = first + static_cast<float>(pass);
        const float lo = std::max(from - base, 0.0f);
        const float hi = std::min(to - base, 1.0f);
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            const float n = events[i].time / clip.length();
            if (lo <= n && n < hi)
            {
                push(i);
            }
        }
    }
}

void Animator::Advance(const StateDef& state, float& time, float dt)
{
    const AnimationClip* clip = ClipOf(state);
    const float clipLength = clip != nullptr ? clip->length() : 1.0f;
    const float from = time;
    // Time is normalized, 1 being one pass of the clip: dt 0.1 at speed 2 on a 0.5 s clip adds
    // 0.4. It is neither wrapped nor clamped, so it keeps counting passes.
    time += dt * state.speed / clipLength;
    // Only forward play queues events; standing still or running backwards raises none.
    if (clip != nullptr && time > from)
    {
        Queue(*clip, from, time);
    }
}

bool Animator::ConditionsHold(const TransitionDef& t) const
{
    // Every condition must hold. An empty list holds too, which leaves the decision to the source
    // state and exit time.
    for (const Condition& c : t.conditions)
    {
        const float v = values_[static_cast<std::size_t>(c.parameter)];
        bool holds = false;
        switch (c.mode)
        {
            case ConditionMode::If:
                holds = v != 0.0f;
                break;
            case ConditionMode::IfNot:
                holds = v == 0.0f;
                break;
            case ConditionMode::Greater:
                holds = v > c.threshold;
                break;
            case ConditionMode::Less:
                holds = v < c.threshold;
                break;
            case ConditionMode::Equals:
                holds = v == c.threshold;
                break;
            case ConditionMode::NotEqual:
                holds = v != c.threshold;
                break;
        }
        if (!holds)
        {
            return false;
        }
    }
    return true;
}

void Animator::StartTransition(int layer, const TransitionDef& t)
{
    const auto& params = controller_->definition().parameters();
    for (const Condition& c : t.conditions)
    {
        // The transition uses up its triggers before any callback runs, so one set again in
        // OnStateExit or OnStateEnter survives for a later transition.
        if (params[static_cast<std::size_t>(c.parameter)].type == ParameterType::Trigger)
        {
            values_[static_cast<std::size_t>(c.parameter)] = 0.0f;
        }
    }
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    // Without a duration the switch is complete here, exit first and then enter. With one, the
    // target is entered now but the old state is left only when the blend ends, so both get
    // updates meanwhile.
    if (t.duration <= 0)
    {
        Exit(layer, run.state, run.time);
        run.state = t.to;
        run.time = 0;
        Enter(layer, run.state);
        return;
    }
    run.next = t.to;
    run.nextTime = 0;
    run.blendElapsed = 0;
    run.blendDuration = t.duration;
    Enter(layer, run.next);
}

void Animator::StepLayer(int layer, float dt)
{
    const LayerDef& def = controller_->definition().layers()[static_cast<std::size_t>(layer)];
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    if (run.pendingPlay >= 0)
    {
        const int state = run.pendingPlay;
        // Cleared before the callbacks, so a Play made from one of them stays requested for the
        // next step.
        run.pendingPlay = -1;
        // Play also cuts a blend short. The target was already entered, so it needs its exit call
        // as well as the current state.
        if (run.next >= 0)
        {
            Exit(layer, run.next, run.nextTime);
            run.next = -1;
        }
        if (run.state >= 0)
        {
            Exit(layer, run.state, run.time);
        }
        run.state = state;
        run.time = run.pendingTime;
        Enter(layer, state);
    }
    // A layer that has no state yet, and got none from Play, begins in its default state.
    if (run.state < 0)
    {
        run.state = def.defaultState;
        run.time = 0;
        Enter(layer, run.state);
    }
    // Time moves before transitions are tested, so a state entered by a transition below stays at
    // time 0 until the next update.
    Advance(State(layer, run.state), run.time, dt);
    if (run.next >= 0)
    {
        Advance(State(layer, run.next), run.nextTime, dt);
        // The absolute value lets a blend finish when the animator plays backwards. dt includes
        // the animator's speed_ but not the speed of either state.
        run.blendElapsed += std::fabs(dt);
        if (run.blendElapsed >= run.blendDuration)
        {
            Exit(layer, run.state, run.time);
            run.state = run.next;
            // The target keeps the time it gained during the blend, so its animation goes on
            // without a jump.
            run.time = run.nextTime;
            run.next = -1;
        }
    }
    // A running blend is not interrupted by other transitions, only by Play. One that ended just
    // above may be followed by a new transition in the same update.
    if (run.next < 0)
    {
        const StateDef& current = State(layer, run.state);
        for (const TransitionDef& t : def.transitions)
        {
            // The source is one given state, any state except the target, or any state below a
            // group. The test for '.' lets group "Move" match "Move.Run" but not "Mover.Run".
            const bool fromHere =
                t.from >= 0 ? t.from == run.state
                : t.fromGroup.empty()
                    ? t.to != run.state
                    : current.path.size() > t.fromGroup.size() &&
                          current.path.compare(0, t.fromGroup.size(), t.fromGroup) == 0 &&
                          current.path[t.fromGroup.size()] == '.';
            // exitTime is compared with the unwrapped time, so 0.75 holds from three quarters of
            // the first pass onwards, later passes included.
            if (fromHere && (!t.hasExitTime || run.time >= t.exitTime) && ConditionsHold(t))
            {
                StartTransition(layer, t);
                // The first transition that fits wins, so the order in the definition is the
                // priority.
                break;
            }
        }
    }
    // Uses the state as it stands after the transitions, so a state just entered gets its enter
    // and its first update in the same step.
    UpdateBehaviours(layer, run.state, run.time);
    if (run.next >= 0)
    {
        UpdateBehaviours(layer, run.next, run.nextTime);
    }
}

void Animator::MoveRoot(float realDt)
{
    // Only the first layer moves the root, and at least one layer must exist.
    const LayerRun& run = layers_.front();
    auto velocityOf = [&](int state)
    {
        const StateDef& s = State(0, state);
        const AnimationClip* clip = ClipOf(s);
        return clip != nullptr ? clip->averageSpeed() * s.speed : glm::vec3(0.0f);
    };
    glm::vec3 local = velocityOf(run.state);
    if (run.next >= 0)
    {
        // The duration is above 0 here, because StartTransition sets a next state only for a
        // positive one.
        const float w = std::clamp(run.blendElapsed / run.blendDuration, 0.0f, 1.0f);
        local = local * (1.0f - w) + velocityOf(run.next) * w;
    }
    const Engine::Transform* t = transform();
    // Turns the clip's local velocity into the object's direction. realDt does not contain speed_,
    // so it is multiplied in here; passing the scaled dt would count it twice.
    velocity_ = t->rotation() * local * speed_;
    deltaPosition_ = velocity_ * realDt;
    bool received = false;
    Engine::GameObject* go = gameObject();
    for (std::size_t i = 0; i < go->componentCount(); ++i)
    {
        if (AnimatorMoveReceiver* r = MoveReceiverAt(i))
        {
            r->OnAnimatorMove(*this);
            received = true;
        }
    }
    // A receiver takes over the movement: once any component got the call, the position is left to
    // it even with applyRootMotion_ on.
    if (!received && applyRootMotion_)
    {
        go->transform()->SetPosition(go->transform()->position() + deltaPosition_);
    }
}

AnimatorMoveReceiver* Animator::MoveReceiverAt(std::size_t index)
{
    Engine::Component* c = gameObject()->GetComponentAt(index);
    if (index >= seenComponents_.size())
    {
        seenComponents_.resize(index + 1);
    }
    SeenComponent& seen = seenComponents_[index];
    // The cast result is remembered per component position to avoid a dynamic_cast each frame. The
    // instance id is compared as well, since a new component can be allocated at the address of a
    // deleted one.
    if (seen.component != c || seen.id != c->GetInstanceID())
    {
        seen = {c, c->GetInstanceID(), dynamic_cast<AnimatorMoveReceiver*>(c)};
    }
    return seen.receiver;
}

void Animator::DeliverEvents()
{
    Engine::GameObject* go = gameObject();
    for (std::size_t p = 0; p < pendingCount_; ++p)
    {
        const AnimationClip& clip = *pending_[p].clip;
        const std::size_t index = pending_[p].index;
        bool handled = false;
        // The index is tested again before each receiver, so an event list that became shorter in
        // a handler is not read past its end.
        for (std::size_t i = 0; i < go->componentCount() && index < clip.events().size(); ++i)
        {
            if (auto* r = dynamic_cast<AnimationEventReceiver*>(go->GetComponentAt(i)))
            {
                // The call stands first, so every receiver gets the event; with `handled` in
                // front, the first success would skip the others.
                handled = r->OnAnimationEvent(clip.events()[index]) || handled;
            }
        }
        if (!handled && index < clip.events().size())
        {
            Engine::Console::Write(Engine::LogLevel::Error,
                                   "[ERROR]Anim: animation event '" +
                                       clip.events()[index].functionName + "' of clip '" +
                                       clip.name() + "' has no receiver on '" + go->name() + "'",
                                   this);
        }
    }
    pendingCount_ = 0;
}

void Animator::Update(float deltaTime)
{
    // updating_ also turns away an Update started from a callback of this one.
    if (!isInitialized() || updating_ || gameObject() == nullptr)
    {
        return;
    }
    // The copy holds the old controller until the return, because pending_ has only bare pointers
    // to clips resolved through it.
    const ControllerPtr keep = controller_;  // events may swap the controller
    updating_ = true;
    pendingCount_ = 0;
    // A frame time that is not finite counts as 0: transitions and behaviours still run, but time
    // stands still.
    const float dt = std::isfinite(deltaTime) ? deltaTime * speed_ : 0.0f;
    for (int l = 0; l < layerCount(); ++l)
    {
        StepLayer(l, dt);
    }
    MoveRoot(std::isfinite(deltaTime) ? deltaTime : 0.0f);
    // Cleared before delivery, so an event receiver may call SetController, which is refused
    // during the steps above.
    updating_ = false;
    DeliverEvents();
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const
{
    if (layer < 0 || layer >= layerCount())
    {
        return {};
    }
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    return Info(layer, run.state, run.time);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const
{
    if (layer < 0 || layer >= layerCount())
    {
        return {};
    }
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    return Info(layer, run.next, run.nextTime);
}

bool Animator::IsInTransition(int layer) const
{
    return layer >= 0 && layer < layerCount() && layers_[static_cast<std::size_t>(layer)].next >= 0;
}

AnimatorClipInfo Animator::GetCurrentAnimatorClipInfo(int layer) const
{
    if (layer < 0 || layer >= layerCount() || layers_[static_cast<std::size_t>(layer)].state < 0)
    {
        return {};
    }
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    // The weights of the current and next clip add up to 1: 0.1 s into a 0.4 s blend gives 0.75
    // here and 0.25 from GetNextAnimatorClipInfo.
    const float w =
        run.next >= 0 ? std::clamp(run.blendElapsed / run.blendDuration, 0.0f, 1.0f) : 0.0f;
    return {ClipOf(State(layer, run.state)), 1.0f - w};
}

AnimatorClipInfo Animator::GetNextAnimatorClipInfo(int layer) const
{
    if (!IsInTransition(layer))
    {
        return {};
    }
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    return {ClipOf(State(layer, run.next)),
            std::clamp(run.blendElapsed / run.blendDuration, 0.0f, 1.0f)};
}

bool Animator::isHuman() const
{
    return controller_ && controller_->definition().isHuman();
}

Engine::Transform* Animator::GetBoneTransform(HumanBodyBones bone) const
{
    if (!isHuman() || gameObject() == nullptr)
    {
        return nullptr;
    }
    const std::string& path = controller_->definition().BonePath(bone);
    // An empty path means the definition names no transform for this bone.
    return path.empty() ? nullptr : transform()->Find(path);
}

bool Animator::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "controller")
    {
        auto controller = AnimatorController::Load(value);
        // A controller that fails to load leaves the present one playing.
        if (!controller)
        {
            return false;
        }
        SetController(std::move(controller));
        return true;
    }
    if (key == "speed")
    {
        return Engine::PropertyText::ReadFinite(value, speed_);
    }
    if (key == "applyRootMotion")
    {
        return Engine::PropertyText::ReadFlag(value, applyRootMotion_);
    }
    return false;
}

}  // namespace Anim
