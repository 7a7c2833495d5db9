#pragma once
// The animator component: plays a controller on its object, layer by layer, with its own
// parameter values. The frame loop advances every enabled animator once per frame after the
// routines; Update(dt) advances one at once. Clip events call methods by name on the object's
// components; root motion is reported for the game to apply.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/StateMachineBehaviour.h"
#include "platform/engine/Component.h"

namespace Engine
{
class Transform;
}

namespace Anim
{
class Animator;

// A component that takes clip events: runs the method named by the event, or returns false
// when it has none of that name.
class AnimationEventReceiver
{
public:
    virtual ~AnimationEventReceiver() = default;
    virtual bool OnAnimationEvent(const AnimationEvent& event) = 0;
};

// A component that applies the root motion itself; with one on the object the animator
// moves nothing.
class AnimatorMoveReceiver
{
public:
    virtual ~AnimatorMoveReceiver() = default;
    virtual void OnAnimatorMove(Animator& animator) = 0;
};

// Makes "Animator" a component type that scene files can name.
void RegisterComponentTypes();

struct AnimatorClipInfo
{
    const AnimationClip* clip = nullptr;
    float weight = 0;
};

class Animator final : public Engine::Component
{
public:
    static constexpr std::int32_t StringToHash(std::string_view name)
    {
        return Anim::StringToHash(name);
    }

    Animator() = default;
    Animator(const Animator& other);
    ~Animator() override;

    // Plays `controller` from its default states with its default parameter values (null:
    // nothing).
    void SetController(ControllerPtr controller);
    const ControllerPtr& runtimeAnimatorController() const { return controller_; }
    // A controller is set and its layers are bound.
    bool isInitialized() const { return !layers_.empty(); }
    int layerCount() const { return static_cast<int>(layers_.size()); }

    // Parameters, by hash or by name. An unknown parameter or one of another type is logged
    // and changes nothing (reads give 0).
    void SetFloat(std::int32_t id, float value);
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    float GetFloat(std::int32_t id) const;
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    void SetInteger(std::int32_t id, int value);
    void SetInteger(std::string_view name, int value) { SetInteger(StringToHash(name), value); }
    int GetInteger(std::int32_t id) const;
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
    void SetBool(std::int32_t id, bool value);
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    bool GetBool(std::int32_t id) const;
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    // A trigger stays set until a transition uses it or it is reset.
    void SetTrigger(std::int32_t id);
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void ResetTrigger(std::int32_t id);
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }

    // Starts the state (its path, full path or short name) on `layer` at `normalizedTime`
    // with the next update, leaving any transition. An unknown state is logged.
    void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0);
    void Play(std::int32_t stateHash, int layer = 0, float normalizedTime = 0);

    // Advances by `deltaTime` seconds (times `speed`) at once; 0 applies a pending Play.
    void Update(float deltaTime);
    float speed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }
    bool applyRootMotion() const { return applyRootMotion_; }
    void SetApplyRootMotion(bool apply) { applyRootMotion_ = apply; }

    // State of a layer as of the last update; an out-of-range layer gives empty values.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    AnimatorClipInfo GetCurrentAnimatorClipInfo(int layer) const;
    AnimatorClipInfo GetNextAnimatorClipInfo(int layer) const;

    // Root motion of the last update: the move in world space and its velocity.
    glm::vec3 deltaPosition() const { return deltaPosition_; }
    glm::vec3 velocity() const { return velocity_; }

    bool isHuman() const;
    // The transform of the bone the controller maps, or null.
    Engine::Transform* GetBoneTransform(HumanBodyBones bone) const;

    // Scene properties: controller=<name>, speed=<s>, applyRootMotion=<bool>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    using Engine::Component::Update;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct AnimatorRegistryAccess;
    static constexpr std::size_t kMaxPendingEvents = 32;

    struct Behaviour
    {
        std::unique_ptr<StateMachineBehaviour> behaviour;
        int layer = 0;
        int state = 0;
    };
    struct LayerRun
    {
        int state = -1;
        float time = 0;  // normalised
        int next = -1;
        float nextTime = 0;
        float blendElapsed = 0;
        float blendDuration = 0;
        int pendingPlay = -1;
        float pendingTime = 0;
    };
    struct PendingEvent
    {
        const AnimationClip* clip = nullptr;
        std::size_t index = 0;
    };

    void Bind();
    int ParameterIndex(std::int32_t id, ParameterType type, const char* verb) const;
    int FindState(int layer, std::int32_t hash) const;
    const StateDef& State(int layer, int state) const;
    const AnimationClip* ClipOf(const StateDef& state) const;
    float StateLength(const StateDef& state) const;
    AnimatorStateInfo Info(int layer, int state, float time) const;
    void Enter(int layer, int state);
    void Exit(int layer, int state, float time);
    void UpdateBehaviours(int layer, int state, float time);
    void Advance(const StateDef& state, float& time, float dt);
    void Queue(const AnimationClip& clip, float from, float to);
    bool ConditionsHold(const TransitionDef& t) const;
    void StepLayer(int layer, float dt);
    void StartTransition(int layer, const TransitionDef& t);
    void MoveRoot(float realDt);
    AnimatorMoveReceiver* MoveReceiverAt(std::size_t index);
    void DeliverEvents();

    ControllerPtr controller_;
    std::vector<float> values_;  // one per controller parameter
    std::vector<LayerRun> layers_;
    std::vector<Behaviour> behaviours_;
    std::array<PendingEvent, kMaxPendingEvents> pending_{};
    std::size_t pendingCount_ = 0;
    float speed_ = 1;
    bool applyRootMotion_ = false;
    glm::vec3 deltaPosition_{0.0f};
    glm::vec3 velocity_{0.0f};
    int registryIndex_ = -1;
    bool updating_ = false;
    // The object's components as last seen by the root motion, each with the receiver it is
    // (null when it is none): the cast is made again only where a component changed.
    struct SeenComponent
    {
        const Engine::Component* component = nullptr;
        int id = 0;
        AnimatorMoveReceiver* receiver = nullptr;
    };
    std::vector<SeenComponent> seenComponents_;
};

}  // namespace Anim
