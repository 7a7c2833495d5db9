/*
 * Joins a client transport directly to the server core by function calls instead of a socket.
 * Connect makes a Link and opens it at the core; Send passes frames to the core, and answers come
 * back through the Link, at once or by way of the delayed list that Update empties. Closing can
 * start on either side, and whichever side first clears the Link's owner reports it, so it is
 * reported once. The Link's mutex may be held while the connection's is taken, never the other way
 * round, and events are raised with the connection's mutex free.
 */
#include "server/InProcessHost.h"

#include <algorithm>

#include "foundation/Debug.h"

namespace HoldoutServer
{
// The core's side of one opened connection. A link outlives neither its opening nor its
// owner: once dropped it delivers nothing, so a late frame of an old connection never reaches
// a newer one.
class InProcessConnection::Link final
    : public Peer,
      public std::enable_shared_from_this<InProcessConnection::Link>
{
public:
    explicit Link(InProcessConnection& owner) : owner_(&owner) {}

    void Deliver(std::string frame) override
    {
        // Held during the event, so a Drop on another thread waits until the owner is no longer in
        // use. The mutex is recursive because a handler may close the connection from inside the
        // event and come back to this link.
        std::lock_guard lock(mutex_);
        if (owner_ != nullptr)
        {
            owner_->DoMessage(frame);
        }
    }
    void DeliverLater(const std::string& frame, std::int64_t delayMs) override
    {
        std::lock_guard lock(mutex_);
        if (owner_ != nullptr)
        {
            owner_->Hold(shared_from_this(), frame, delayMs);
        }
    }
    void Disconnect() override
    {
        std::lock_guard lock(mutex_);
        if (owner_ != nullptr)
        {
            // The link is cut and forgotten before the close event, so a handler that calls
            // Connect finds no link in place and can open a new one.
            InProcessConnection* owner = std::exchange(owner_, nullptr);
            owner->LinkDropped();
            owner->DoClose();
        }
    }
    // False when it was dropped already.
    bool Drop()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(owner_, nullptr) != nullptr;
    }

private:
    std::recursive_mutex mutex_;
    InProcessConnection* owner_;
};

InProcessConnection::InProcessConnection(ServerCore& core, std::string remoteAddress)
    : core_(core), remote_(std::move(remoteAddress))
{
}

InProcessConnection::~InProcessConnection()
{
    std::shared_ptr<Link> link;
    ConnectionId id = 0;
    {
        // The link is only taken out under this lock and dropped after it. Disconnect locks the
        // link first and then this mutex, so dropping it in here could deadlock.
        std::lock_guard lock(mutex_);
        link = std::exchange(link_, nullptr);
        id = id_;
        delayed_.clear();
    }
    if (link && link->Drop())
    {
        core_.Closed(id, "transport destroyed");
    }
}

void InProcessConnection::Connect()
{
    auto link = std::make_shared<Link>(*this);
    {
        std::lock_guard lock(mutex_);
        // Connecting again while a link exists does nothing and raises no event.
        if (link_)
        {
            return;
        }
        link_ = link;
    }
    const ConnectionId id = core_.Open(link, remote_);
    if (id == 0)
    {
        // The refused link is silenced and removed before the events, so their handlers see a
        // closed transport.
        link->Drop();
        {
            std::lock_guard lock(mutex_);
            link_.reset();
        }
        DoError("connection refused by the server");
        DoClose();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        id_ = id;
    }
    DoOpen();
}

void InProcessConnection::Close()
{
    std::shared_ptr<Link> link;
    ConnectionId id = 0;
    {
        std::lock_guard lock(mutex_);
        link = std::exchange(link_, nullptr);
        id = id_;
    }
    if (link && link->Drop())
    {
        core_.Closed(id, "closed by client");
        DoClose();
    }
}

void InProcessConnection::Send(const std::string& message)
{
    // Replies already due are raised before this message can produce newer ones.
    Update();
    ConnectionId id = 0;
    {
        std::lock_guard lock(mutex_);
        if (!link_)
        {
            Kv4::Debug::LogError("in-process server: send while not connected");
            return;
        }
        id = id_;
    }
    // Called without the lock, since the core may answer before it returns and a delayed answer
    // takes the same mutex in Hold.
    core_.Receive(id, message);
}

bool InProcessConnection::IsOpen()
{
    Update();
    std::lock_guard lock(mutex_);
    return link_ != nullptr;
}

bool InProcessConnection::IsClosed()
{
    return !IsOpen();
}

bool InProcessConnection::IsConnecting()
{
    return false;
}

bool InProcessConnection::IsClosing()
{
    return false;
}

void InProcessConnection::Update()
{
    std::vector<Delayed> due;
    {
        std::lock_guard lock(mutex_);
        if (delayed_.empty())
        {
            return;
        }
        const std::int64_t now = core_.NowMs();
        // Moves the frames still waiting to the front. With times 50, 20 and 90 at clock 60, 90
        // stays and 50 and 20 are taken out, then sorted to 20, 50; equal times keep the order
        // they were held in.
        auto split = std::stable_partition(delayed_.begin(), delayed_.end(),
                                           [&](const Delayed& d) { return d.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(delayed_.end()));
        delayed_.erase(split, delayed_.end());
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
    // The lock is free by now, since a handler may call Send or IsOpen, which come back into
    // Update. A frame whose link was dropped meanwhile is discarded by Deliver.
    for (Delayed& d : due)
    {
        d.link->Deliver(d.frame);
    }
}

void InProcessConnection::Hold(std::shared_ptr<Link> link, std::string frame, std::int64_t delayMs)
{
    const std::int64_t due = core_.NowMs() + delayMs;
    std::lock_guard lock(mutex_);
    delayed_.push_back({due, std::move(link), std::move(frame)});
}

void InProcessConnection::LinkDropped()
{
    std::lock_guard lock(mutex_);
    link_.reset();
}

}  // namespace HoldoutServer
