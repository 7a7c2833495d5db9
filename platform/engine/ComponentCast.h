#pragma once
// dynamic_cast of a component to a class or interface, remembered per dynamic type. Lookups by
// type and the interface's layout walk cast the same few dozen component types over and over,
// and each dynamic_cast compares type names up the class hierarchy; the answer depends only on
// the component's dynamic type, so it is worked out once per type and reused.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "platform/engine/Component.h"

namespace Engine
{
namespace detail
{
// One remembered answer: the dynamic type's address above, the target's offset within the
// component (or kNotA) in the low 16 bits. One word, so that a lookup on another thread reads
// either a whole answer or none.
inline constexpr std::size_t kCastSlots = 64;
inline constexpr int kOffsetBits = 16;
inline constexpr std::ptrdiff_t kNotA = -(std::ptrdiff_t{1} << (kOffsetBits - 1));
inline constexpr std::ptrdiff_t kMaxOffset = (std::ptrdiff_t{1} << (kOffsetBits - 1)) - 1;
}  // namespace detail

// Same result as dynamic_cast<T*>(c). A complete object of one type has all its base
// subobjects at fixed offsets, so the cast is that type's offset (or nothing) once known.
template <class T>
T* ComponentCast(const Component* c)
{
    if (c == nullptr)
    {
        return nullptr;
    }
    static std::array<std::atomic<std::uint64_t>, detail::kCastSlots> slots{};
    // Not a const variable: GCC 12 folds a const integer initialised from typeid(*c) to the
    // static type's.
    std::uintptr_t type = reinterpret_cast<std::uintptr_t>(&typeid(*c));
    std::atomic<std::uint64_t>& slot = slots[(type >> 4) % detail::kCastSlots];
    auto* bytes = reinterpret_cast<char*>(const_cast<Component*>(c));
    const std::uint64_t known = slot.load(std::memory_order_relaxed);
    if ((known >> detail::kOffsetBits) == type)
    {
        const auto offset = static_cast<std::int16_t>(known & 0xffff);
        return offset == detail::kNotA ? nullptr : reinterpret_cast<T*>(bytes + offset);
    }
    T* t = dynamic_cast<T*>(const_cast<Component*>(c));
    const std::ptrdiff_t offset =
        t == nullptr ? detail::kNotA : reinterpret_cast<const char*>(t) - bytes;
    if (t == nullptr || (offset > detail::kNotA && offset <= detail::kMaxOffset))
    {
        slot.store((std::uint64_t{type} << detail::kOffsetBits) |
                       static_cast<std::uint16_t>(static_cast<std::int16_t>(offset)),
                   std::memory_order_relaxed);
    }
    return t;
}

}  // namespace Engine
