#pragma once
// The transport under the server messenger: whole text frames out, and the open, message,
// error and close events in. Implementations raise the events on whatever thread they have
// them on; listeners must only hand data over to the main thread or set atomic flags.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Kv4
{
// A list of listeners that starts with one listener that does nothing, so raising it with no
// subscriber is safe. Adding and removing swap the whole list with a compare-and-swap, so
// either may happen on any thread, also from inside a listener while the event is raised.
template <class... Args>
class ListenerList
{
public:
    using Callback = std::function<void(Args...)>;
    using Handle = std::uint64_t;

    ListenerList()
    {
        auto first = std::make_shared<List>();
        first->push_back({0, [](Args...) {}});
        list_.store(std::move(first));
    }
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Returns the handle that removes the listener again.
    Handle Add(Callback callback)
    {
        const Handle handle = nextHandle_.fetch_add(1) + 1;
        Swap([&](List& list) { list.push_back({handle, std::move(callback)}); });
        return handle;
    }
    void Remove(Handle handle)
    {
        if (handle == 0)
        {
            return;
        }
        Swap([&](List& list)
             { std::erase_if(list, [&](const Entry& e) { return e.handle == handle; }); });
    }
    // Calls every listener of the list as it stood when the raise began.
    void Raise(Args... args) const
    {
        const std::shared_ptr<const List> list = list_.load();
        for (const Entry& entry : *list)
        {
            entry.callback(args...);
        }
    }
    // Listeners added, not counting the one that does nothing.
    std::size_t size() const { return list_.load()->size() - 1; }

private:
    struct Entry
    {
        Handle handle;
        Callback callback;
    };
    using List = std::vector<Entry>;

    template <class Change>
    void Swap(Change change)
    {
        std::shared_ptr<const List> current = list_.load();
        for (;;)
        {
            auto next = std::make_shared<List>(*current);
            change(*next);
            std::shared_ptr<const List> replacement = std::move(next);
            if (list_.compare_exchange_weak(current, replacement))
            {
                return;
            }
        }
    }

    std::atomic<std::shared_ptr<const List>> list_;
    std::atomic<Handle> nextHandle_{0};
};

class ServerConnection
{
public:
    using OnMessageCallback = std::function<void(const std::string& message)>;
    using OnErrorCallback = std::function<void(const std::string& error)>;
    using OnOpenCallback = std::function<void()>;
    using OnCloseCallback = std::function<void()>;
    using ListenerHandle = std::uint64_t;

    virtual ~ServerConnection() = default;

    virtual void Connect() = 0;
    virtual void Close() = 0;
    // Sends the text as one text frame.
    virtual void Send(const std::string& message) = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsClosed() = 0;
    virtual bool IsConnecting() = 0;
    virtual bool IsClosing() = 0;

    // Event add and remove operations; each add returns the handle its remove takes.
    ListenerHandle AddOnMessage(OnMessageCallback cb) { return onMessage_.Add(std::move(cb)); }
    void RemoveOnMessage(ListenerHandle h) { onMessage_.Remove(h); }
    ListenerHandle AddOnError(OnErrorCallback cb) { return onError_.Add(std::move(cb)); }
    void RemoveOnError(ListenerHandle h) { onError_.Remove(h); }
    ListenerHandle AddOnOpen(OnOpenCallback cb) { return onOpen_.Add(std::move(cb)); }
    void RemoveOnOpen(ListenerHandle h) { onOpen_.Remove(h); }
    ListenerHandle AddOnClose(OnCloseCallback cb) { return onClose_.Add(std::move(cb)); }
    void RemoveOnClose(ListenerHandle h) { onClose_.Remove(h); }

    // The event lists themselves, for callers that prefer the list interface.
    ListenerList<const std::string&>& OnMessage() { return onMessage_; }
    ListenerList<const std::string&>& OnError() { return onError_; }
    ListenerList<>& OnOpen() { return onOpen_; }
    ListenerList<>& OnClose() { return onClose_; }

protected:
    ServerConnection() = default;

    // Raise the matching event; implementations call them.
    void DoMessage(const std::string& message) { onMessage_.Raise(message); }
    void DoError(const std::string& error) { onError_.Raise(error); }
    void DoOpen() { onOpen_.Raise(); }
    void DoClose() { onClose_.Raise(); }

private:
    ListenerList<const std::string&> onMessage_;
    ListenerList<const std::string&> onError_;
    ListenerList<> onOpen_;
    ListenerList<> onClose_;
};

}  // namespace Kv4
