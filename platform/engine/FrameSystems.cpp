/*
 * Keeps the registered step and reset callbacks in one sorted list shared by the whole process.
 * Add places an entry by phase, order and id, Run calls the steps of one phase in that order, and
 * ResetAll calls the resets without unregistering anything. Callbacks may change the list, so both
 * work from copies.
 */
#include "platform/engine/FrameSystems.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace Engine
{
namespace
{
struct Entry
{
    int id = 0;
    FramePhase phase = FramePhase::Physics;
    int order = 0;
    std::function<void()> step;
    std::function<void()> reset;
};

struct Registry
{
    std::vector<Entry> entries;  // sorted by phase, order, id
    int nextId = 1;
};

Registry& Systems()
{
    static Registry registry;
    return registry;
}
}  // namespace

int FrameSystems::Add(FramePhase phase, int order, std::function<void()> step,
                      std::function<void()> reset)
{
    Registry& r = Systems();
    const int id = r.nextId++;
    Entry entry{id, phase, order, std::move(step), std::move(reset)};
    auto before = [](const Entry& a, const Entry& b)
    {
        if (a.phase != b.phase)
        {
            return a.phase < b.phase;
        }
        if (a.order != b.order)
        {
            return a.order < b.order;
        }
        return a.id < b.id;
    };
    // std::move is only a cast here; the entry is moved inside insert, after upper_bound has
    // compared it.
    r.entries.insert(std::upper_bound(r.entries.begin(), r.entries.end(), entry, before),
                     std::move(entry));
    return id;
}

void FrameSystems::Remove(int id)
{
    auto& entries = Systems().entries;
    std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
}

void FrameSystems::Run(FramePhase phase)
{
    // A step may register or remove facilities; walk a snapshot of the ids. The snapshots are
    // kept (one per nesting depth) so a frame allocates nothing once they have grown.
    static std::deque<std::vector<int>> snapshots;
    static std::size_t depth = 0;
    if (snapshots.size() <= depth)
    {
        snapshots.emplace_back();
    }
    // A deque keeps this reference valid when a nested Run adds a snapshot.
    std::vector<int>& ids = snapshots[depth++];
    ids.clear();
    for (const Entry& e : Systems().entries)
    {
        if (e.phase == phase)
        {
            ids.push_back(e.id);
        }
    }
    // Each id is looked up again, so a step removed earlier in the pass is skipped and one added
    // waits for the next Run.
    for (int id : ids)
    {
        auto& entries = Systems().entries;
        auto it = std::find_if(entries.begin(), entries.end(),
                               [id](const Entry& e) { return e.id == id; });
        if (it != entries.end() && it->step)
        {
            // Called from a copy, since the step may remove its own entry or shift the vector.
            std::function<void()> step = it->step;
            step();
        }
    }
    --depth;
}

void FrameSystems::ResetAll()
{
    std::vector<std::function<void()>> resets;
    for (const Entry& e : Systems().entries)
    {
        if (e.reset)
        {
            resets.push_back(e.reset);
        }
    }
    for (auto& reset : resets)
    {
        reset();
    }
}

}  // namespace Engine
