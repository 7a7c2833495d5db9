#pragma once
// The live members of a facility (enabled animators, renderers, cameras): a walk sees the
// members present when it began, and members removed during a walk leave holes swept after
// it, so a callback that enables or disables one never shifts the walk.

#include <cstddef>
#include <vector>

namespace Engine
{
template <class T>
class LiveList
{
public:
    // `slot` is the member's own record of its place, -1 while it is not listed.
    void Add(T* item, int& slot)
    {
        if (slot < 0)
        {
            slot = static_cast<int>(items_.size());
            items_.push_back({item, &slot});
        }
    }
    void Remove(int& slot)
    {
        if (slot >= 0 && static_cast<std::size_t>(slot) < items_.size() &&
            items_[static_cast<std::size_t>(slot)].slot == &slot)
        {
            items_[static_cast<std::size_t>(slot)].item = nullptr;
            ++holes_;
        }
        slot = -1;
    }
    template <class F>
    void ForEach(F&& f)
    {
        const std::size_t count = items_.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            if (T* item = items_[i].item)
            {
                f(*item);
            }
        }
        Sweep();
    }
    // The first member for which `pred` holds, or null.
    template <class P>
    T* Find(P&& pred) const
    {
        for (const Entry& e : items_)
        {
            if (e.item != nullptr && pred(*e.item))
            {
                return e.item;
            }
        }
        return nullptr;
    }
    // Forgets every member (the world is reset; members are already gone).
    void Clear()
    {
        items_.clear();
        holes_ = 0;
    }

private:
    struct Entry
    {
        T* item;
        int* slot;
    };
    void Sweep()
    {
        if (holes_ == 0)
        {
            return;
        }
        std::size_t kept = 0;
        for (const Entry& e : items_)
        {
            if (e.item != nullptr)
            {
                *e.slot = static_cast<int>(kept);
                items_[kept++] = e;
            }
        }
        items_.resize(kept);
        holes_ = 0;
    }

    std::vector<Entry> items_;
    std::size_t holes_ = 0;
};

}  // namespace Engine
