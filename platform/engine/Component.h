#pragma once
// The base of every behaviour on a scene object. The engine calls, in this order: Awake when
// the object is first active, OnEnable whenever the component becomes active and enabled,
// Start before its first Update, Update and LateUpdate once per frame, OnDisable when it
// stops being active and enabled, OnDestroy when it is destroyed (end of frame).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Engine
{
class GameObject;
class Transform;
class CloneMap;

class Component : public Object
{
public:
    ~Component() override;

    GameObject* gameObject() const { return owner_; }
    Transform* transform() const;
    // The object's name.
    const std::string& name() const override;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and OnEnable delivered.
    bool isActiveAndEnabled() const { return (flags_ & kLive) != 0; }
    // Destroy was called; the component is gone at the end of the frame.
    bool isDestroying() const { return (flags_ & kDestroying) != 0; }

    // Shortcuts to the object's lookups.
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Starts a routine on this component; its first step runs before this returns. Fails
    // (logged, empty handle) when the object is inactive or the component is being destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // A copy of this component's own fields for a new object. The default uses the type's copy
    // constructor (recorded when the component was added); a type that cannot be copied that
    // way overrides it.
    virtual std::unique_ptr<Component> Clone() const;

    // A property given to this component by a scene file (`component Type key=value`). False
    // when the type has no such property or the value does not fit it (the scene logs it).
    virtual bool SetSceneProperty(std::string_view key, std::string_view value)
    {
        (void)key;
        (void)value;
        return false;
    }

protected:
    Component() = default;
    // Copies the enabled flag; the copy belongs to no object until it is added to one.
    Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // A type that leaves these out is dropped from that step's walk after its first frame.
    virtual void Update();
    virtual void LateUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // After an instantiation, points references into the template at the matching copies.
    virtual void RemapReferences(const CloneMap& map) { (void)map; }

private:
    friend class GameObject;
    friend struct WorldAccess;
    friend struct RoutineScheduler;
    using Cloner = std::unique_ptr<Component> (*)(const Component&);

    static constexpr std::uint8_t kAwoken = 1;
    static constexpr std::uint8_t kLive = 2;
    static constexpr std::uint8_t kStarted = 4;
    static constexpr std::uint8_t kStartQueued = 8;
    static constexpr std::uint8_t kDestroying = 16;
    static constexpr std::uint8_t kUpdatable = kLive | kStarted;

    GameObject* owner_ = nullptr;
    Cloner cloner_ = nullptr;
    bool enabled_ = true;
    std::uint8_t flags_ = 0;
    std::int32_t listIndex_ = -1;          // place in the world's update list
    std::vector<std::uint32_t> routines_;  // scheduler slots of routines it owns
};

}  // namespace Engine
