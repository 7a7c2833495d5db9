#pragma once
// A weak reference to an engine object: reads as empty once the object is destroyed, without
// ever touching freed memory (the live-object table is checked by slot and generation).

#include <cstddef>
#include <functional>
#include <type_traits>

#include "platform/engine/Object.h"

namespace Engine
{
template <class T>
class Handle
{
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object)
        : object_(object),
          slot_(object != nullptr ? AsObject(object)->handleSlot() : 0),
          generation_(object != nullptr ? AsObject(object)->handleGeneration() : 0)
    {
    }
    template <class U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Handle(const Handle<U>& other)
        : Handle(static_cast<T*>(other.get()))
    {
    }

    // The object, or null once it has been destroyed.
    T* get() const
    {
        return object_ != nullptr && IsObjectSlotAlive(slot_, generation_) ? object_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Two handles are equal when they were made from the same object (dead or alive).
    bool operator==(const Handle& other) const
    {
        return object_ == other.object_ && slot_ == other.slot_ && generation_ == other.generation_;
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    // The object's address as it was when the handle was made; only for use as a key.
    const void* key() const { return object_; }
    void Reset() { *this = Handle(); }

private:
    static const Object* AsObject(const T* p) { return static_cast<const Object*>(p); }

    T* object_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

}  // namespace Engine

template <class T>
struct std::hash<Engine::Handle<T>>
{
    std::size_t operator()(const Engine::Handle<T>& h) const noexcept
    {
        return std::hash<const void*>()(h.key());
    }
};
