#pragma once
// The vocabulary of routed signals: a payload addressed by a 16-bit network id instead of a
// reference, so the sender needs no pointer to its receiver.

#include <any>
#include <cstdint>
#include <utility>

// The kind of a signal; the level controller picks the receiver class from it.
enum class GameSignal : std::int16_t
{
    Sniper = 0,
    ALSO_UNUSED = 1,
    UNUSED = 2,
    UNUSED1 = 3,
    UNUSED2 = 4,
    UNUSED3 = 5,
    Scripted = 6,
    Thief = 7,
    Drone = 8,
};

// A routable signal: the receiver's id and a payload of any type, which the receiver takes
// out by its type (std::any_cast).
class IRoutable
{
public:
    virtual ~IRoutable() = default;
    virtual std::int16_t netID() const = 0;
    virtual const std::any& payload() const = 0;
};

// The plain, immutable routable signal.
class Routable final : public IRoutable
{
public:
    Routable(std::int16_t netID, std::any payload) : netID_(netID), payload_(std::move(payload)) {}

    std::int16_t netID() const override { return netID_; }
    const std::any& payload() const override { return payload_; }

private:
    std::int16_t netID_;
    std::any payload_;
};

// A receiver of routed signals: its own id and the handler.
class Signals
{
public:
    virtual ~Signals() = default;
    virtual std::int16_t netID() const = 0;
    virtual void OnSignal(const IRoutable& signal) = 0;
};
