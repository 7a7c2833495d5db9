#pragma once
// Behaviours that controller files attach to states: each animator gets its own instances,
// told when their state is entered, stepped and left. Types are registered by the name the
// files use.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Anim
{
class Animator;

// What a layer is playing, as of the last update.
struct AnimatorStateInfo
{
    std::int32_t fullPathHash = 0;   // "Base.Locomotion.Walk"
    std::int32_t pathHash = 0;       // "Locomotion.Walk"
    std::int32_t shortNameHash = 0;  // "Walk"
    std::int32_t tagHash = 0;
    float length = 0;          // seconds of one pass through the state at its speed
    float normalizedTime = 0;  // passes completed plus the fraction of the current one
    float speed = 1;
    bool loop = false;

    // Whether the state's full path, its path without the layer, or its short name is `name`.
    bool IsName(std::string_view name) const;
    bool IsTag(std::string_view tag) const;
};

class StateMachineBehaviour
{
public:
    virtual ~StateMachineBehaviour() = default;

    // A value the controller file gives (`behaviour State type key=value`); false when the
    // behaviour has no such value or it does not fit (the animator logs it).
    virtual bool SetProperty(std::string_view key, std::string_view value)
    {
        (void)key;
        (void)value;
        return false;
    }

    virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& info, int layer)
    {
        (void)animator;
        (void)info;
        (void)layer;
    }
    virtual void OnStateUpdate(Animator& animator, const AnimatorStateInfo& info, int layer)
    {
        (void)animator;
        (void)info;
        (void)layer;
    }
    virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& info, int layer)
    {
        (void)animator;
        (void)info;
        (void)layer;
    }
};

class StateBehaviours
{
public:
    using Factory = std::unique_ptr<StateMachineBehaviour> (*)();

    template <class T>
    static void Register(std::string name)
    {
        Register(
            std::move(name),
            +[]() -> std::unique_ptr<StateMachineBehaviour> { return std::make_unique<T>(); });
    }
    static void Register(std::string name, Factory factory);
    // A new behaviour of the named type; null for an unknown name.
    static std::unique_ptr<StateMachineBehaviour> Create(std::string_view name);
};

}  // namespace Anim
