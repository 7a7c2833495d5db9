/*
 * Ties a component to its owning object, the world's update walks and the routine scheduler.
 * Activation goes through WorldAccess, and the owner's state and flags_ decide whether an enable
 * change or a routine start takes effect.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
void Component::Update()
{
    // An override that does not call the base never gets here, so arriving here shows that the
    // type has no Update of its own.
    WorldAccess::NoteEmptyStep(*this);
}

void Component::LateUpdate()
{
    WorldAccess::NoteEmptyStep(*this);
}

Component::~Component() = default;

Transform* Component::transform() const
{
    return owner_ != nullptr ? owner_->transform() : nullptr;
}

const std::string& Component::name() const
{
    return owner_ != nullptr ? owner_->name() : Object::name();
}

void Component::SetEnabled(bool enabled)
{
    if (enabled_ == enabled)
    {
        return;
    }
    enabled_ = enabled;
    // The new value is already stored, but before Awake, on an inactive object or during
    // destruction no activation or deactivation follows.
    if (owner_ == nullptr || !owner_->activeInHierarchy() || (flags_ & kAwoken) == 0 ||
        (flags_ & kDestroying) != 0)
    {
        return;
    }
    if (enabled)
    {
        WorldAccess::ActivateComponent(*this);
    }
    else
    {
        WorldAccess::DeactivateComponent(*this);
    }
}

RoutineHandle Component::StartRoutine(Routine routine)
{
    // These cases return an empty handle without logging.
    if (!routine.valid() || (flags_ & kDestroying) != 0 || owner_ == nullptr)
    {
        return {};
    }
    if (!owner_->activeInHierarchy())
    {
        Console::Write(LogLevel::Error,
                       "[ERROR]Routine couldn't be started because the game object '" +
                           owner_->name() + "' is inactive!",
                       this);
        return {};
    }
    return RoutineScheduler::Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle)
{
    handle.Stop();
}

void Component::StopAllRoutines()
{
    RoutineScheduler::StopAllOf(this);
}

std::unique_ptr<Component> Component::Clone() const
{
    if (cloner_ == nullptr)
    {
        Console::Write(LogLevel::Error, "[ERROR]A component of '" + name() + "' cannot be copied",
                       this);
        return nullptr;
    }
    std::unique_ptr<Component> copy = cloner_(*this);
    // The base copy constructor carries over only the enabled flag, so without this line the copy
    // could not itself be cloned.
    copy->cloner_ = cloner_;
    return copy;
}

}  // namespace Engine
