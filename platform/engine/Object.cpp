/*
 * Gives each object an id from a counter and a slot in one process-wide table, so that a handle
 * can ask whether its object still holds the slot. Releasing a slot frees its index for reuse but
 * raises its generation, which makes slot and generation pairs taken earlier stop matching.
 */
#include "platform/engine/Object.h"

#include <vector>

namespace Engine
{
namespace
{
struct Slot
{
    bool live = false;
    std::uint32_t generation = 1;
};

struct SlotTable
{
    std::vector<Slot> slots;
    std::vector<std::uint32_t> free;
    int nextId = 1;
};

// Never destroyed: objects still alive when the process ends release their slots from other
// statics' destructors, in whatever order those run.
SlotTable& Table()
{
    static SlotTable& table = *new SlotTable;
    return table;
}
}  // namespace

Object::Object() : instanceId_(Table().nextId++)
{
    SlotTable& t = Table();
    if (!t.free.empty())
    {
        slot_ = t.free.back();
        t.free.pop_back();
    }
    else
    {
        slot_ = static_cast<std::uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    t.slots[slot_].live = true;
    generation_ = t.slots[slot_].generation;
}

Object::Object(const Object&) : Object() {}

Object::~Object()
{
    ReleaseObjectSlot(*this);
}

const std::string& Object::name() const
{
    static const std::string empty;
    return empty;
}

void ReleaseObjectSlot(Object& object)
{
    // The destructor may follow an earlier release; a second pass would put the index on the free
    // list twice and let two objects share it.
    if (object.released_)
    {
        return;
    }
    object.released_ = true;
    SlotTable& t = Table();
    Slot& slot = t.slots[object.slot_];
    slot.live = false;
    // A handle with slot 4 and generation 1 fails once this makes it 2, even after another object
    // takes slot 4.
    ++slot.generation;
    t.free.push_back(object.slot_);
}

bool IsObjectSlotAlive(std::uint32_t slot, std::uint32_t generation)
{
    const SlotTable& t = Table();
    return slot < t.slots.size() && t.slots[slot].live && t.slots[slot].generation == generation;
}

}  // namespace Engine
