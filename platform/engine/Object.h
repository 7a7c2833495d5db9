#pragma once
// The common base of everything the engine hands out: scene objects, components and assets.
// Each object has an instance id that is never reused and a slot that handles check, so a
// handle reads as empty once its object is gone.

#include <cstdint>
#include <string>

namespace Engine
{
class Object
{
public:
    virtual ~Object();

    // Unique for the life of the process (ids of destroyed objects are never handed out again).
    int GetInstanceID() const { return instanceId_; }
    virtual const std::string& name() const;

    // Handle support: the slot and the generation the object holds in the live-object table.
    std::uint32_t handleSlot() const { return slot_; }
    std::uint32_t handleGeneration() const { return generation_; }

protected:
    Object();
    // A copy is a new object: it takes a fresh id and slot and copies no identity.
    Object(const Object&);
    Object& operator=(const Object&) { return *this; }

private:
    friend void ReleaseObjectSlot(Object& object);

    int instanceId_;
    std::uint32_t slot_;
    std::uint32_t generation_;
    bool released_ = false;
};

// Makes every handle to `object` read as empty from now on (the object itself lives on until
// it is deleted). Idempotent; the destructor calls it too.
void ReleaseObjectSlot(Object& object);

// Whether the object in `slot` still has `generation`.
bool IsObjectSlotAlive(std::uint32_t slot, std::uint32_t generation);

}  // namespace Engine
