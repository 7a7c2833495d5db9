#pragma once
// Routing of signals to registered receivers by 16-bit network id: one list of live
// receivers per receiver class, walked to find the receiver whose id matches. Main thread.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <vector>

#include "foundation/Routable.h"

template <class T>
concept SignalReceiver = requires(T& r, const IRoutable& s)
{
    {
        r.netID()
        } -> std::convertible_to<std::int16_t>;
    r.OnSignal(s);
};

class SignalGrid
{
public:
    // Creates T's list (room for 16 receivers) when it does not exist yet.
    template <SignalReceiver T>
    static void WarmUp()
    {
        Lists<T>();
    }

    // A receiver adds itself when it is created and removes itself when it is destroyed.
    template <SignalReceiver T>
    static void Add(T* x)
    {
        auto& s = Lists<T>();
        s.receivers.push_back(x);
        ++s.version;
    }
    template <SignalReceiver T>
    static void Remove(T* x)
    {
        auto& s = Lists<T>();
        const auto it = std::find(s.receivers.begin(), s.receivers.end(), x);
        if (it != s.receivers.end())
        {
            s.receivers.erase(it);
            ++s.version;
        }
    }

    template <SignalReceiver T>
    static std::vector<T*>& List()
    {
        return Lists<T>().receivers;
    }

    // Delivers `data` to the first receiver of T whose id matches; nothing when none does.
    template <SignalReceiver T>
    static void Route(const IRoutable& data)
    {
        const std::int16_t id = data.netID();
        for (T* r : Lists<T>().receivers)
        {
            if (r->netID() == id)
            {
                r->OnSignal(data);
                return;
            }
        }
    }

    // Delivers `data` to every receiver of T whose id matches, in list order. The walk covers
    // the receivers present when it started; one removed by a handler during the walk is
    // not reached (it may be gone), one added during the walk waits for the next signal.
    template <SignalReceiver T>
    static void RouteToAll(const IRoutable& data)
    {
        auto& s = Lists<T>();
        const std::int16_t id = data.netID();
        std::vector<T*> targets;
        for (T* r : s.receivers)
        {
            if (r->netID() == id)
            {
                targets.push_back(r);
            }
        }
        const std::uint64_t version = s.version;
        for (T* r : targets)
        {
            if (s.version != version &&
                std::find(s.receivers.begin(), s.receivers.end(), r) == s.receivers.end())
            {
                continue;
            }
            r->OnSignal(data);
        }
    }

private:
    template <class T>
    struct Storage
    {
        Storage() { receivers.reserve(16); }
        std::vector<T*> receivers;
        std::uint64_t version = 0;  // raised by every add and remove
    };

    template <class T>
    static Storage<T>& Lists()
    {
        static Storage<T> storage;
        return storage;
    }
};
