/*
 * Accepts TCP connections, takes them through an optional TLS handshake and one HTTP request, then
 * either answers that request or upgrades the connection and passes text frames between the peer
 * and the owner's handlers. A connection goes from Accept through the limit check in Impl::Admit
 * into a Session, which runs as a chain of asynchronous steps. Those pending steps hold the shared
 * references that keep a Session alive; the registry has only weak ones. A running Session's
 * changing state belongs to its executor, so calls from other threads are posted there, while the
 * mutex guards the two connection maps. Stop joins the I/O threads before it tears down the maps
 * and the io_context.
 */
#include "platform/net/WebSocketServer.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/net/CloseWatch.h"
#include "platform/net/NetDetail.h"
#include "platform/net/TlsStream.h"

namespace Net
{
using namespace Detail;

namespace
{
bool SameName(std::string_view a, std::string_view b)
{
    // The size check must come first: std::equal with three iterators reads as many characters
    // from b as a has. The casts below keep bytes above 127 from reaching std::tolower as negative
    // values, which is undefined.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          return std::tolower(static_cast<unsigned char>(x)) ==
                                 std::tolower(static_cast<unsigned char>(y));
                      });
}

// Hides whether a connection runs over TLS, so that one registry can hold both kinds. Run, Post
// and Send may be called from any thread; the other methods change session state directly and have
// to run on the connection's executor, which is what Post is for.
class ServerSession : public std::enable_shared_from_this<ServerSession>
{
public:
    virtual ~ServerSession() = default;
    virtual void Run() = 0;
    virtual void Post(std::function<void(ServerSession&)> work) = 0;
    virtual void Write(std::string text) = 0;
    // Writes at once when called from the session's own handlers, else posts the write.
    virtual void Send(std::string text) = 0;
    virtual void WriteAfter(std::string text, std::chrono::milliseconds delay) = 0;
    virtual void Close() = 0;
    virtual void Admit() = 0;
    // Drops the connection at once, for `reason`.
    virtual void Abort(std::string reason) = 0;
};

// Refusals come in floods: the first of a burst is logged, the rest are counted and summed up
// once the burst's window has passed.
class RefusalLog
{
public:
    // With calls at 0, 1, 2 and 12 s, the first is logged, the next two are counted, and the one
    // at 12 s logs "2 more" and quotes itself as the latest. That summary opens a new window, so a
    // call at 13 s is counted again. No timer is involved: a pending count waits for the next call
    // after the window.
    void Note(const std::string& what)
    {
        const auto now = std::chrono::steady_clock::now();
        std::string line;
        {
            std::lock_guard lock(mutex_);
            if (counted_ > 0 && now - windowStart_ >= kWindow)
            {
                line = "WebSocket server: " + std::to_string(counted_) +
                       " more connections refused or dropped in the last " +
                       std::to_string(kWindow.count()) + " s; the latest: " + what;
                counted_ = 0;
                windowStart_ = now;
            }
            else if (counted_ == 0 && (now - windowStart_ >= kWindow || !started_))
            {
                line = "WebSocket server: " + what + " (more in the next " +
                       std::to_string(kWindow.count()) + " s are counted, not logged)";
                windowStart_ = now;
                started_ = true;
            }
            else
            {
                ++counted_;
            }
        }
        // Logged after the lock is released, so a slow log does not hold up other threads that
        // only need to count.
        if (!line.empty())
        {
            LogError(line);
        }
    }

private:
    static constexpr std::chrono::seconds kWindow{10};
    std::mutex mutex_;
    std::chrono::steady_clock::time_point windowStart_{};
    std::uint64_t counted_ = 0;
    bool started_ = false;
};

// The connection whose message handler runs on this thread, so that a reply sent from the
// handler reaches its session without the registry's lock and a reference count round trip.
struct Handling
{
    // Ids are numbered per server and start at 1 in each, so the id alone could match a connection
    // of another server in the same process.
    const void* owner = nullptr;
    std::uint64_t id = 0;
    // A plain pointer is enough because the read completion that set it holds a shared reference
    // until the handler has returned.
    ServerSession* session = nullptr;
};
thread_local Handling tHandling;

// Restores the earlier value instead of clearing it, so a nested scope on the same thread gives
// the outer one back when it ends, also when the handler leaves by an exception.
class HandlingScope
{
public:
    HandlingScope(const void* owner, std::uint64_t id, ServerSession* session) : saved_(tHandling)
    {
        tHandling = Handling{owner, id, session};
    }
    ~HandlingScope() { tHandling = saved_; }
    HandlingScope(const HandlingScope&) = delete;
    HandlingScope& operator=(const HandlingScope&) = delete;

private:
    Handling saved_;
};
}  // namespace

// With a repeated header the first one in request order wins. The pointer refers into `headers`
// and lasts only as long as that vector is left unchanged.
const std::string* HttpRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
    {
        if (SameName(key, name))
        {
            return &value;
        }
    }
    return nullptr;
}

struct WebSocketServer::Impl
{
    WebSocketServerOptions options;
    // Called with the mutex not held, so a handler may call back into the server. With more than
    // one I/O thread, handlers of different connections can run at the same time.
    Handlers handlers;
    ssl::context tls{ssl::context::tls_server};
    std::unique_ptr<asio::io_context> ioc;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::uint16_t boundPort = 0;

    std::atomic<ConnectionId> nextId{0};
    // Guards `sessions` and `slots`. It is not recursive and ~Session takes it through Release, so
    // the last reference to a session must not be dropped while it is held.
    mutable std::mutex mutex;
    // Opened connections only: Opened adds the entry and Ended removes it. The references are
    // weak, so being listed here does not keep a session alive.
    std::unordered_map<ConnectionId, std::weak_ptr<ServerSession>> sessions;
    // Every accepted connection, open or not, for the connection limits.
    struct Slot
    {
        std::weak_ptr<ServerSession> session;
        std::string address;
        bool admitted = false;
    };
    std::map<ConnectionId, Slot> slots;  // by id, so the oldest come first
    RefusalLog refusals;

    void Accept();
    void Admit(tcp::socket socket);
    void Release(ConnectionId id)
    {
        std::lock_guard lock(mutex);
        slots.erase(id);
    }
    void MarkAdmitted(ConnectionId id)
    {
        std::lock_guard lock(mutex);
        if (auto it = slots.find(id); it != slots.end())
        {
            it->second.admitted = true;
        }
    }
    // Returns a shared reference, which keeps the session alive for the caller after the lock is
    // gone, or null when the id is unknown or the session has already been destroyed.
    std::shared_ptr<ServerSession> Find(ConnectionId id) const
    {
        std::lock_guard lock(mutex);
        auto it = sessions.find(id);
        return it == sessions.end() ? nullptr : it->second.lock();
    }
    void Register(ConnectionId id, std::weak_ptr<ServerSession> s)
    {
        std::lock_guard lock(mutex);
        sessions[id] = std::move(s);
    }
    void Unregister(ConnectionId id)
    {
        std::lock_guard lock(mutex);
        sessions.erase(id);
    }
};

namespace
{
// One connection from accept to end. The websocket stream sits on a CloseWatch, which sits on the
// TLS or TCP layer. The object lives as long as some pending operation, timer or posted call holds
// Self(); when the last of them finishes it is destroyed and its slot freed.
template <bool Tls>
class Session final : public ServerSession
{
    using Layer = std::conditional_t<Tls, TlsStream, beast::tcp_stream>;
    using Watched = CloseWatch<Layer>;
    using Strand = asio::strand<asio::io_context::executor_type>;

public:
    Session(WebSocketServer::Impl& owner, tcp::socket socket, std::string remote,
            WebSocketServer::ConnectionId id)
        : owner_(owner),
          ws_(MakeStream(owner, std::move(socket))),
          admission_(ws_.get_executor()),
          remote_(std::move(remote)),
          id_(id)
    {
        const auto executor = ws_.get_executor();
        // The type-erased executor yields a Strand only if the socket was accepted on one, so
        // strand_ stays empty with a single I/O thread.
        if (const Strand* strand = executor.template target<Strand>())
        {
            strand_ = *strand;
        }
    }
    // The slot is freed here and not when the connection ends, so the limits count session objects
    // that still exist. For a session that gave way, the slot is already erased and this does
    // nothing.
    ~Session() override { owner_.Release(id_); }

    // Separate from the constructor because Self() needs a shared_ptr to own the object already.
    void Run() override
    {
        asio::dispatch(ws_.get_executor(), [self = Self()] { self->Begin(); });
    }

    void Post(std::function<void(ServerSession&)> work) override
    {
        asio::post(ws_.get_executor(), [self = Self(), work = std::move(work)] { work(*self); });
    }

    // Without a strand the session cannot ask whether it is on its own executor, so it relies on
    // the thread's Handling record. A direct write may go ahead of writes that other threads have
    // posted but that have not run yet.
    void Send(std::string text) override
    {
        // A reply handled on the connection's own thread goes out without a second trip through
        // the scheduler.
        if (strand_ ? strand_->running_in_this_thread() : tHandling.session == this)
        {
            return Write(std::move(text));
        }
        asio::post(ws_.get_executor(), [self = Self(), text = std::move(text)]() mutable
                   { self->Write(std::move(text)); });
    }

    // Drops the text silently unless the connection is open and neither closing nor aborted. Since
    // posted and delayed writes are checked here when they run, they may arrive after the end
    // without harm.
    void Write(std::string text) override
    {
        if (!open_ || closing_ || !abortReason_.empty())
        {
            return;
        }
        queuedBytes_ += text.size();
        queue_.push_back(std::move(text));
        // The frame being written still counts, as it leaves the queue only in OnWrite. With
        // maxQueuedFrames at 1024, the frame that makes 1025 drops the connection.
        if (queue_.size() > options().maxQueuedFrames || queuedBytes_ > options().maxQueuedBytes)
        {
            const std::string what = "connection " + std::to_string(id_) + " from " + remote_ +
                                     " does not read: " + std::to_string(queue_.size()) +
                                     " frames of " + std::to_string(queuedBytes_) +
                                     " bytes wait to be written; dropped";
            LogError("WebSocket server: " + what);
            return Abort("does not read its frames");
        }
        // A size of one means that no write is under way, so this frame starts the chain.
        // Otherwise OnWrite gets to it in turn; starting a second write now would overlap the
        // first, which the stream does not allow.
        if (queue_.size() == 1)
        {
            WriteNext();
        }
    }

    void Admit() override
    {
        // Set besides cancelling because cancel() cannot recall a timer completion that is already
        // queued as a success; the handler in Begin checks this flag.
        admitted_ = true;
        admission_.cancel();
    }

    void Abort(std::string reason) override
    {
        // The first reason is kept. A non-empty abortReason_ is also the mark of an aborted
        // session, so callers have to pass some text.
        if (!abortReason_.empty())
        {
            return;
        }
        abortReason_ = std::move(reason);
        admission_.cancel();
        // Closing the socket makes the pending operations fail, and their handlers finish the
        // work: Ended reports the reason for an open connection, Gone ends one that had not
        // opened.
        beast::get_lowest_layer(ws_).close();
    }

    void WriteAfter(std::string text, std::chrono::milliseconds delay) override
    {
        auto timer = std::make_shared<asio::steady_timer>(ws_.get_executor(), delay);
        // The handler holds the timer as well as the session; without that the timer would be
        // destroyed on return and the wait cancelled.
        timer->async_wait(
            [self = Self(), timer, text = std::move(text)](const beast::error_code& ec) mutable
            {
                if (!ec)
                {
                    self->Write(std::move(text));
                }
            });
    }

    void Close() override
    {
        if (!open_ || closing_)
        {
            return;
        }
        closing_ = true;
        // A close frame must be the last one sent, so with frames still queued the close is left
        // to OnWrite, which starts it once the queue is empty. Write refuses new frames from here
        // on, so the queue can only shrink.
        if (queue_.empty())
        {
            CloseNow();
        }
    }

private:
    static websocket::stream<Watched> MakeStream(WebSocketServer::Impl& owner, tcp::socket socket)
    {
        if constexpr (Tls)
        {
            return websocket::stream<Watched>(std::move(socket), owner.tls);
        }
        else
        {
            return websocket::stream<Watched>(std::move(socket));
        }
    }
    std::shared_ptr<Session> Self()
    {
        return std::static_pointer_cast<Session>(shared_from_this());
    }
    const WebSocketServerOptions& options() const { return owner_.options; }
    // Reaches past the CloseWatch: the TLS handshake and the plain HTTP exchange are not websocket
    // traffic.
    Layer& transport() { return ws_.next_layer().next_layer(); }

    void Begin()
    {
        // This deadline runs alongside the handshake one and goes on after the upgrade, until
        // Admit, Abort or the end of the connection cancels it.
        if (options().admissionTimeout.count() > 0)
        {
            admission_.expires_after(options().admissionTimeout);
            admission_.async_wait(
                [self = Self()](const beast::error_code& ec)
                {
                    if (!ec && !self->admitted_)
                    {
                        self->TimedOut();
                    }
                });
        }
        // Set once and not renewed, so a peer cannot gain time by being slow in several steps:
        // with 10000 ms, a TLS handshake that takes 7 s leaves 3 s for the request.
        beast::get_lowest_layer(ws_).expires_after(options().handshakeTimeout);
        if constexpr (Tls)
        {
            transport().async_handshake(
                [self = Self()](const beast::error_code& ec)
                {
                    if (ec)
                    {
                        return self->Gone();
                    }
                    self->ReadRequest();
                });
        }
        else
        {
            ReadRequest();
        }
    }

    void ReadRequest()
    {
        parser_.emplace();
        // Caps the header and the body at 8192 bytes each; a larger request fails the read and
        // ends in Gone, with no response.
        parser_->header_limit(8192);
        parser_->body_limit(8192);
        http::async_read(transport(), buffer_, *parser_,
                         [self = Self()](const beast::error_code& ec, std::size_t)
                         {
                             if (ec)
                             {
                                 return self->Gone();
                             }
                             self->OnRequest();
                         });
    }

    void OnRequest()
    {
        const auto& req = parser_->get();
        if (websocket::is_upgrade(req))
        {
            if (owner_.handlers.onUpgrade && !owner_.handlers.onUpgrade(remote_))
            {
                // Refused before the upgrade, so the peer gets an ordinary HTTP answer and the
                // connection never reaches onOpen or onClose.
                return Respond(HttpResponse{503, "text/plain", "refused\n"});
            }
            return Upgrade();
        }
        HttpRequest request;
        request.method = std::string(req.method_string());
        request.target = std::string(req.target());
        request.remoteAddress = remote_;
        request.body = req.body();
        for (const auto& field : req)
        {
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        }
        // Starts out with status 404, which is what goes out when no onHttp is set. The handler
        // runs on the I/O thread and has to return its answer at once.
        HttpResponse response;
        if (owner_.handlers.onHttp)
        {
            response = owner_.handlers.onHttp(request);
        }
        Respond(std::move(response));
    }

    void Respond(HttpResponse response)
    {
        // Kept in a member because async_write refers to the message until it completes. One
        // request is served per connection, hence keep_alive(false).
        response_.emplace(static_cast<http::status>(response.status), parser_->get().version());
        response_->set(http::field::content_type, response.contentType);
        response_->keep_alive(false);
        response_->body() = std::move(response.body);
        response_->prepare_payload();
        http::async_write(transport(), *response_,
                          [self = Self()](const beast::error_code&, std::size_t)
                          { self->EndHttp(); });
    }

    void EndHttp()
    {
        if constexpr (Tls)
        {
            // Ends the TLS session properly before the socket is closed. Its result makes no
            // difference, as the connection is dropped either way.
            transport().async_shutdown([self = Self()](const beast::error_code&) { self->Drop(); });
        }
        else
        {
            Drop();
        }
    }

    // The connection ended before it opened: it holds no slot past now.
    void Gone()
    {
        admitted_ = true;
        // The waiting timer holds a reference to the session; left running, it would keep the
        // session and its slot until the admission deadline.
        admission_.cancel();
    }

    void Drop()
    {
        Gone();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void Upgrade()
    {
        // The websocket stream has its own timers, set just below. The deadline from Begin must be
        // lifted, or it would cut the open connection when it expires.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = options().handshakeTimeout;
        timeout.idle_timeout = options().idleTimeout;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        // A longer message makes the stream answer with close code 1009 and fail the read, which
        // Violation then reports as "message too big".
        ws_.read_message_max(options().maxMessageBytes);
        ws_.text(true);
        ws_.control_callback(
            [this](websocket::frame_type kind, beast::string_view)
            {
                // Close codes end at 4999, so 4999 passes and 5000 is handed to RefuseClose. Ended
                // later reads it back through refusedClose() to name the invalid code in the
                // reason.
                if (kind == websocket::frame_type::close && ws_.reason().code > 4999)
                {
                    ws_.next_layer().RefuseClose(ws_.reason().code);
                }
            });
        ws_.async_accept(parser_->get(),
                         [self = Self()](const beast::error_code& ec)
                         {
                             if (ec)
                             {
                                 return self->Gone();
                             }
                             self->Opened();
                         });
    }

    void TimedOut()
    {
        const std::string reason =
            "not admitted within " + std::to_string(options().admissionTimeout.count()) + " ms";
        // A connection that has not opened gets no onClose, so the log is the only place its end
        // shows. An open one reports the same reason through onClose.
        if (!open_)
        {
            owner_.refusals.Note("connection from " + remote_ + " dropped: " + reason);
        }
        Abort(reason);
    }

    void Opened()
    {
        // The upgrade may have completed just before an Abort, with its success already queued.
        // Such a session must not be registered or announced.
        if (!abortReason_.empty())
        {
            return;
        }
        open_ = true;
        // The upgrade request and the buffer that read it are done with; an idle connection
        // keeps no memory it does not need.
        parser_.reset();
        if (buffer_.size() == 0)
        {
            buffer_.shrink_to_fit();
        }
        // Registered before onOpen, so that the owner can already send to, admit or close the
        // connection from inside that handler.
        owner_.Register(id_, weak_from_this());
        if (owner_.handlers.onOpen)
        {
            owner_.handlers.onOpen(id_, remote_);
        }
        ReadNext();
    }

    void ReadNext()
    {
        // One read is pending at a time, and the next starts only after OnRead has run the message
        // handler. This keeps the messages of a connection in order; it also means that a slow
        // handler delays the reading of its own connection.
        ws_.async_read(buffer_, [self = Self()](const beast::error_code& ec, std::size_t)
                       { self->OnRead(ec); });
    }

    void OnRead(const beast::error_code& ec)
    {
        if (ec)
        {
            return Ended(ec);
        }
        // Binary messages are read and discarded without a word to the owner.
        if (ws_.got_text())
        {
            // The handler reads the frame where it was read into; nothing it may do touches
            // the read buffer.
            const auto data = buffer_.data();
            if (owner_.handlers.onMessage)
            {
                // Lets WebSocketServer::Send recognise a reply to this connection and skip the
                // registry. The scope covers the handler call only.
                const HandlingScope handling(&owner_, id_, this);
                owner_.handlers.onMessage(
                    id_, std::string_view(static_cast<const char*>(data.data()), data.size()));
            }
        }
        // Has to follow the handler, whose string_view points into this buffer, and precede the
        // next read, which would otherwise append to the old message.
        buffer_.consume(buffer_.size());
        // A large frame does not leave its room held while the connection waits for the next.
        if (buffer_.capacity() > kKeptReadBytes)
        {
            buffer_.shrink_to_fit();
        }
        ReadNext();
    }

    void Ended(const beast::error_code& ec)
    {
        open_ = false;
        queue_.clear();
        queuedBytes_ = 0;
        admission_.cancel();
        // Done before onClose, so inside that handler Send to this id returns false and
        // connectionCount no longer includes the connection.
        owner_.Unregister(id_);
        std::string reason;
        // The server's own causes are checked first: after an Abort or a Close the read fails with
        // an error that only reflects what the server did, and would hide the real reason.
        if (!abortReason_.empty())
        {
            reason = abortReason_;
        }
        else if (closing_)
        {
            reason = "closed by server";
        }
        else if (ec == websocket::error::closed)
        {
            const std::uint16_t refused = ws_.next_layer().refusedClose();
            reason = refused != 0 ? "protocol violation (1002): the client closed with the "
                                    "invalid close code " +
                                        std::to_string(refused)
                                  : "closed by client";
        }
        else
        {
            reason = Violation(ec);
        }
        if (owner_.handlers.onClose)
        {
            owner_.handlers.onClose(id_, reason);
        }
    }

    // What ended a connection that failed: the violation the listener answered with its close
    // code, when it did (a secure link's teardown reports only its own end), else the error.
    std::string Violation(const beast::error_code& ec) const
    {
        const std::uint16_t sent = ws_.next_layer().sentClose();
        // Only these three codes count as a violation by the peer; with no close sent, or another
        // code, the plain error text is used.
        const char* name = sent == 1002   ? "protocol error"
                           : sent == 1007 ? "invalid frame payload"
                           : sent == 1009 ? "message too big"
                                          : nullptr;
        if (name == nullptr)
        {
            return ec.message();
        }
        std::string reason = "protocol violation (" + std::to_string(sent) + "): " + name;
        // The error text is added only if it comes from the websocket layer. For an oversized
        // message this gives "protocol violation (1009): message too big: " and the error's
        // message, whereas an error from the TLS or TCP layer would only describe the teardown.
        if (ec.category() == beast::websocket::make_error_code(websocket::error::closed).category())
        {
            reason += ": " + ec.message();
        }
        return reason;
    }

    void WriteNext()
    {
        // The buffer points into the queue's first string, which must stay put until OnWrite. A
        // deque allows that: push_back does not move the elements it already has.
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = Self()](const beast::error_code& ec, std::size_t)
                        { self->OnWrite(ec); });
    }

    void OnWrite(const beast::error_code& ec)
    {
        if (ec)
        {
            // The frames still waiting are given up. Nothing is reported from here; onClose is
            // called from Ended alone, when the read fails.
            queue_.clear();
            queuedBytes_ = 0;
            return;
        }
        queuedBytes_ -= queue_.front().size();
        queue_.pop_front();
        if (!queue_.empty())
        {
            // The open_ test in the other branch keeps a close from starting on a connection that
            // Ended has already finished with.
            WriteNext();
        }
        else if (closing_ && open_)
        {
            CloseNow();
        }
    }

    void CloseNow()
    {
        // The handler only keeps the session alive. The end itself is noticed by the pending read,
        // which leads to Ended and "closed by server".
        ws_.async_close(websocket::close_code::normal,
                        [self = Self()](const beast::error_code&) {});
    }

    WebSocketServer::Impl& owner_;
    // Declared before admission_, whose constructor takes its executor from this stream.
    websocket::stream<Watched> ws_;
    asio::steady_timer admission_;
    // The connection's strand, which the socket was accepted on; with one I/O thread there is
    // none, and only a reply from the connection's own message handler is written at once.
    std::optional<Strand> strand_;
    std::string remote_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    static constexpr std::size_t kKeptReadBytes = 8192;
    std::optional<http::response<http::string_body>> response_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    WebSocketServer::ConnectionId id_ = 0;
    // True from Opened until Ended; only in between are frames accepted and a close started.
    bool open_ = false;
    bool closing_ = false;
    bool admitted_ = false;
    std::string abortReason_;
};
}  // namespace

void WebSocketServer::Impl::Accept()
{
    auto accepted = [this](const beast::error_code& ec, tcp::socket socket)
    {
        if (ec == asio::error::operation_aborted || !acceptor->is_open())
        {
            return;
        }
        if (!ec)
        {
            Admit(std::move(socket));
        }
        // The next accept starts only after Admit has returned, so two calls of Admit never
        // overlap.
        Accept();
    };
    // A single I/O thread runs every handler one after another: a strand per connection would
    // only add a queue and its lock to each of them.
    if (std::max(1, options.threads) == 1)
    {
        acceptor->async_accept(ioc->get_executor(), std::move(accepted));
    }
    else
    {
        acceptor->async_accept(asio::make_strand(*ioc), std::move(accepted));
    }
}

void WebSocketServer::Impl::Admit(tcp::socket socket)
{
    beast::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec)
    {
        return;  // the peer went away between accept and now
    }
    // Small frames answer requests: none may wait for the peer's acknowledgement of the last.
    socket.set_option(tcp::no_delay(true), ec);
    std::string address = remote.address().to_string();
    // Declared outside the locked block: if this turned out to be the last reference, dropping it
    // under the lock would run ~Session, which locks the same mutex.
    std::shared_ptr<ServerSession> victim;
    std::string refused;
    const ConnectionId id = ++nextId;
    {
        std::lock_guard lock(mutex);
        std::size_t fromAddress = 0;
        for (const auto& [slotId, slot] : slots)
        {
            fromAddress += slot.address == address ? 1 : 0;
        }
        const bool perAddress =
            options.maxConnectionsPerAddress > 0 && fromAddress >= options.maxConnectionsPerAddress;
        // If both limits are reached, the address limit decides, since freeing a slot of that
        // address satisfies both. With a limit of 3 and three connections from one address, the
        // oldest of them not yet admitted goes; at the total limit alone, it may be one from any
        // address.
        if (perAddress || slots.size() >= options.maxConnections)
        {
            auto oldest = std::find_if(slots.begin(), slots.end(),
                                       [&](const auto& entry) {
                                           return !entry.second.admitted &&
                                                  (!perAddress || entry.second.address == address);
                                       });
            if (oldest == slots.end())
            {
                refused = perAddress ? "limit of connections per address" : "connection limit";
            }
            else
            {
                victim = oldest->second.session.lock();
                // Erased now, not when the victim is destroyed, so the new connection can take its
                // place at once and the victim is not picked twice.
                slots.erase(oldest);
            }
        }
        if (refused.empty())
        {
            // Takes the place before the session exists, so that the check and the reservation
            // happen under one lock. The session is filled in below.
            slots[id].address = address;
        }
    }
    if (victim)
    {
        // Posted because the victim's state belongs to its own executor, and this runs on the
        // acceptor's.
        victim->Post([](ServerSession& s)
                     { s.Abort("gave way to a newer connection at the connection limit"); });
        refusals.Note("a connection not yet admitted gave way to a newer one from " + address);
    }
    if (!refused.empty())
    {
        refusals.Note("refused a connection from " + address + ": " + refused + " reached");
        // Refused before any TLS or HTTP exchange, so the peer just sees the connection close.
        socket.close(ec);
        return;
    }
    std::shared_ptr<ServerSession> session;
    if (options.plain)
    {
        session = std::make_shared<Session<false>>(*this, std::move(socket), address, id);
    }
    else
    {
        session = std::make_shared<Session<true>>(*this, std::move(socket), address, id);
    }
    {
        std::lock_guard lock(mutex);
        if (auto slot = slots.find(id); slot != slots.end())
        {
            slot->second.session = session;
        }
    }
    session->Run();
}

WebSocketServer::WebSocketServer(WebSocketServerOptions options, Handlers handlers)
    : impl_(std::make_unique<Impl>())
{
    impl_->options = std::move(options);
    impl_->handlers = std::move(handlers);
}

WebSocketServer::~WebSocketServer()
{
    Stop();
}

bool WebSocketServer::Start()
{
    Impl& s = *impl_;
    // A second Start while running changes nothing. Failed attempts leave ioc null, so Start can
    // be tried again.
    if (s.ioc)
    {
        return true;
    }
    beast::error_code ec;
    if (!s.options.plain)
    {
        TlsStream::Configure(s.tls);
        // PEM text takes precedence over the file, separately for the certificate and for the key
        // below.
        if (s.options.certPem.empty())
        {
            s.tls.use_certificate_chain_file(s.options.certFile, ec);
        }
        else
        {
            s.tls.use_certificate_chain(asio::buffer(s.options.certPem), ec);
        }
        if (ec)
        {
            LogError(
                Describe("WebSocket server: cannot load certificate " + s.options.certFile, ec));
            return false;
        }
        // Loaded after the certificate: OpenSSL then rejects a key that does not belong to it, so
        // a mismatched pair fails here and not at the first handshake.
        if (s.options.keyPem.empty())
        {
            s.tls.use_private_key_file(s.options.keyFile, ssl::context::pem, ec);
        }
        else
        {
            s.tls.use_private_key(asio::buffer(s.options.keyPem), ssl::context::pem, ec);
        }
        if (ec)
        {
            LogError(Describe("WebSocket server: cannot load key " + s.options.keyFile, ec));
            return false;
        }
    }
    const asio::ip::address address = asio::ip::make_address(s.options.address, ec);
    if (ec)
    {
        LogError("WebSocket server: invalid listen address " + s.options.address);
        return false;
    }
    const int threads = std::max(1, s.options.threads);
    // The count is also the concurrency hint: with 1, Asio can save some internal locking, while
    // posts from other threads remain allowed.
    s.ioc = std::make_unique<asio::io_context>(threads);
    s.acceptor = std::make_unique<tcp::acceptor>(*s.ioc);
    const tcp::endpoint endpoint(address, s.options.port);
    s.acceptor->open(endpoint.protocol(), ec);
    if (!ec)
    {
        s.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
        s.acceptor->bind(endpoint, ec);
    }
    if (!ec)
    {
        s.acceptor->listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec)
    {
        LogError(Describe("WebSocket server: cannot listen on " + s.options.address + ":" +
                              std::to_string(s.options.port),
                          ec));
        // The acceptor refers to the io_context and must go first.
        s.acceptor.reset();
        s.ioc.reset();
        return false;
    }
    // Read back from the socket, because with port 0 the system picks one.
    s.boundPort = s.acceptor->local_endpoint().port();
    // Comes before the threads start: run() returns at once when the io_context has no work, and
    // the pending accept is that work.
    s.Accept();
    for (int i = 0; i < threads; ++i)
    {
        // The owner's handlers run inside this call and must not throw; an exception that leaves a
        // thread's function terminates the process.
        s.threads.emplace_back([ioc = s.ioc.get()] { ioc->run(); });
    }
    return true;
}

// Must not be called from a handler, as an I/O thread cannot join itself. Handlers still queued
// are destroyed without running, so connections open at this point get no onClose. The server can
// be started again afterwards.
void WebSocketServer::Stop()
{
    Impl& s = *impl_;
    if (!s.ioc)
    {
        return;
    }
    s.ioc->stop();
    for (std::thread& t : s.threads)
    {
        t.join();
    }
    s.threads.clear();
    {
        // The lock ends with this block on purpose: ioc.reset() below destroys the pending
        // handlers and with them the sessions, whose destructors lock the mutex again.
        std::lock_guard lock(s.mutex);
        s.sessions.clear();
        s.slots.clear();
    }
    s.acceptor.reset();
    s.ioc.reset();
}

// 0 until a Start has succeeded; after Stop it still gives the last port.
std::uint16_t WebSocketServer::port() const
{
    return impl_->boundPort;
}

bool WebSocketServer::Send(ConnectionId id, std::string text)
{
    // On this path the session is certain to exist, as its own message handler is what calls.
    if (tHandling.owner == impl_.get() && tHandling.id == id)
    {
        tHandling.session->Send(std::move(text));
        return true;
    }
    auto session = impl_->Find(id);
    if (!session)
    {
        return false;
    }
    session->Send(std::move(text));
    // True means that the session was found, not that the frame was delivered: Write may still
    // drop it if the connection ends or closes first.
    return true;
}

bool WebSocketServer::SendAfter(ConnectionId id, std::string text, std::chrono::milliseconds delay)
{
    auto session = impl_->Find(id);
    if (!session)
    {
        return false;
    }
    // Posted because WriteAfter belongs on the connection's executor, so the delay starts when the
    // posted call runs there.
    session->Post([text = std::move(text), delay](ServerSession& s) mutable
                  { s.WriteAfter(std::move(text), delay); });
    return true;
}

void WebSocketServer::Close(ConnectionId id)
{
    if (auto session = impl_->Find(id))
    {
        session->Post([](ServerSession& s) { s.Close(); });
    }
}

void WebSocketServer::Admit(ConnectionId id)
{
    // The slot is marked at once, so a newer connection can no longer displace this one even
    // before the posted call has stopped the timer.
    impl_->MarkAdmitted(id);
    if (auto session = impl_->Find(id))
    {
        session->Post([](ServerSession& s) { s.Admit(); });
    }
}

// Counts opened connections only; those still in the TLS handshake or HTTP request take up slots
// towards the limits but are not included here.
std::size_t WebSocketServer::connectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions.size();
}

}  // namespace Net
