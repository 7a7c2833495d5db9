#pragma once
// A list of listeners that an interface control calls (a button's click, a toggle's change).

#include <functional>
#include <utility>
#include <vector>

namespace UI
{
template <class... Args>
class Event
{
public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener)
    {
        listeners_.push_back({nextId_, std::move(listener)});
        return nextId_++;
    }
    void RemoveListener(int id)
    {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t listenerCount() const { return listeners_.size(); }

    // Calls every listener in the order added; a listener may add or remove listeners.
    void Invoke(Args... args) const
    {
        const std::vector<Entry> snapshot = listeners_;
        for (const Entry& e : snapshot)
        {
            if (e.listener)
            {
                e.listener(args...);
            }
        }
    }

private:
    struct Entry
    {
        int id;
        Listener listener;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 1;
};

}  // namespace UI
