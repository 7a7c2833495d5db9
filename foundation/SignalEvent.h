#pragma once
// A recorded signal: its kind, receiver id and payload, and the routable signal rebuilt
// from them.

#include <any>
#include <cstdint>
#include <typeindex>
#include <vector>

#include "foundation/Routable.h"

struct SignalEvent
{
    GameSignal sig = GameSignal::Sniper;
    std::int16_t netID = 0;
    std::any data;

    SignalEvent() = default;
    SignalEvent(GameSignal kind, const IRoutable& signal)
        : sig(kind), netID(signal.netID()), data(signal.payload())
    {
    }

    Routable GetRoutable() const { return Routable(netID, data); }

    // The payload types a recorded signal may carry: the 32-bit integer, and the records that
    // higher subsystems add for themselves (the shooter adds its signal record when its
    // class is first used, since this layer cannot name it).
    static const std::vector<std::type_index>& SerializableSignalTypes();
    template <class T>
    static void AddSerializableSignalType()
    {
        AddSerializableSignalType(std::type_index(typeid(T)));
    }
    static void AddSerializableSignalType(std::type_index type);
};
