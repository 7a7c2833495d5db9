/*
 * Runs one WebSocket connection at a time on a thread of its own. Public calls check or change the
 * state under a mutex and post the work to that thread, where a session goes through lookup,
 * connect, optional TLS and the WebSocket handshake, then loops on reads. The session reports back
 * to the client's Impl, which sets the state before it raises the user's handlers. The blocking
 * calls are the background ones followed by a wait for the state to change.
 */
#include "platform/net/WebSocketClient.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/net/NetDetail.h"

namespace Net
{
using namespace Detail;

namespace
{
// Only declared here: Impl holds a pointer to it, while the sessions below need Impl complete.
class Session;
}

struct WebSocketClient::Impl
{
    // Declared first so that it is destroyed last: sockets must not outlive it.
    asio::io_context ioc;
    // Keeps run() from returning while no connection has work pending.
    asio::executor_work_guard<asio::io_context::executor_type> work{ioc.get_executor()};
    ssl::context tls{ssl::context::tls_client};
    Url url;
    bool urlValid = false;
    Handlers handlers;
    WebSocketClientOptions options;

    // Read without a lock, but written only under waitMutex, so that a waiter cannot miss a
    // change.
    std::atomic<ReadyState> state{ReadyState::Closed};
    std::mutex waitMutex;
    std::condition_variable waitChanged;

    std::shared_ptr<Session> current;  // I/O thread only
    std::thread thread;

    // The store is made under the lock so that it cannot fall between a waiter's test and its
    // sleep, which would lose the wake-up.
    void SetState(ReadyState s)
    {
        {
            std::lock_guard lock(waitMutex);
            state.store(s);
        }
        waitChanged.notify_all();
    }
    template <class Pred>
    void WaitFor(Pred pred)
    {
        std::unique_lock lock(waitMutex);
        waitChanged.wait(lock, pred);
    }
    bool OnIoThread() const { return thread.get_id() == std::this_thread::get_id(); }

    void StartSession();
    void SessionOpened(Session* s);
    void SessionEnded(Session* s, const std::string& error);
    void Message(Session* s, const std::string& text);
};

namespace
{
// One connection attempt and, once open, the connection. The client makes a new one for every
// connect, so late events of an old connection are told apart and dropped.
class Session : public std::enable_shared_from_this<Session>
{
public:
    virtual ~Session() = default;
    virtual void Start() = 0;
    virtual void Write(std::string text) = 0;
    virtual void Close() = 0;
    virtual void Abort() = 0;
};

// The steps run as a chain of callbacks, each starting the next. Every pending operation holds a
// shared pointer from Self(), so the session outlives its removal from `current` until its last
// callback has gone.
template <bool Tls>
class ClientSession final : public Session
{
    using Layer = std::conditional_t<Tls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    explicit ClientSession(WebSocketClient::Impl& owner)
        : owner_(owner), resolver_(owner.ioc), ws_(MakeStream(owner))
    {
    }

    void Start() override
    {
        if constexpr (Tls)
        {
            // Name the host for SNI and check that the certificate was issued for it.
            SSL* ssl = ws_.next_layer().native_handle();
            const std::string& host = owner_.url.host;
            // An address is matched against the certificate's IP entries and sends no SNI, which
            // is defined for host names only.
            if (IsIpAddress(host))
            {
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
            }
            else
            {
                SSL_set_tlsext_host_name(ssl, host.c_str());
                SSL_set1_host(ssl, host.c_str());
            }
        }
        beast::get_lowest_layer(ws_).expires_after(owner_.options.connectTimeout);
        resolver_.async_resolve(
            owner_.url.host, owner_.url.port,
            [self = Self()](const beast::error_code& ec, tcp::resolver::results_type results)
            { self->OnResolve(ec, results); });
    }

    void Write(std::string text) override
    {
        if (!open_ || closing_)
        {
            return;
        }
        queue_.push_back(std::move(text));
        // Beast allows one write at a time, and a size of 1 means none was running. With three
        // texts queued in a row, the first starts a write and the other two wait for OnWrite.
        if (queue_.size() == 1)
        {
            WriteNext();
        }
    }

    void Close() override
    {
        // Before the handshake is done there is no peer to exchange close frames with, so the
        // attempt is simply dropped.
        if (!open_)
        {
            Abort();
            return;
        }
        if (closing_)
        {
            return;
        }
        closing_ = true;
        ws_.async_close(websocket::close_code::normal,
                        [self = Self()](const beast::error_code&)
                        {
                            // The read loop sees the end and reports it.
                        });
    }

    void Abort() override
    {
        // Set first, because a step may already have succeeded with its callback still queued;
        // that callback then sees the flag and stops instead of going on.
        aborted_ = true;
        resolver_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    // A compile-time choice, since only the TLS layer can be constructed with the context.
    static auto MakeStream(WebSocketClient::Impl& owner)
    {
        if constexpr (Tls)
        {
            return websocket::stream<Layer>(owner.ioc, owner.tls);
        }
        else
        {
            return websocket::stream<Layer>(owner.ioc);
        }
    }
    // Works only while a shared_ptr owns the session, which is why StartSession stores it in
    // `current` before calling Start.
    std::shared_ptr<ClientSession> Self()
    {
        return std::static_pointer_cast<ClientSession>(shared_from_this());
    }

    void Fail(std::string_view what, const beast::error_code& ec)
    {
        // An empty text marks an end that was asked for: SessionEnded then skips onError but still
        // raises onClose.
        owner_.SessionEnded(this, aborted_ || IsQuietEnd(ec) ? std::string() : Describe(what, ec));
    }

    void OnResolve(const beast::error_code& ec, const tcp::resolver::results_type& results)
    {
        if (ec || aborted_)
        {
            return Fail("name lookup failed", ec);
        }
        beast::get_lowest_layer(ws_).async_connect(
            results, [self = Self()](const beast::error_code& e, const tcp::endpoint&)
            { self->OnConnect(e); });
    }

    void OnConnect(const beast::error_code& ec)
    {
        if (ec || aborted_)
        {
            return Fail("connect failed", ec);
        }
        if constexpr (Tls)
        {
            ws_.next_layer().async_handshake(ssl::stream_base::client,
                                             [self = Self()](const beast::error_code& e)
                                             { self->OnTls(e); });
        }
        else
        {
            OnTls({});
        }
    }

    void OnTls(const beast::error_code& ec)
    {
        if (ec || aborted_)
        {
            return Fail("TLS handshake failed", ec);
        }
        // The WebSocket stream has timers of its own, and a deadline left on the TCP layer would
        // cut the open connection.
        beast::get_lowest_layer(ws_).expires_never();
        auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::client);
        // In Beast this limit covers the closing handshake too, so a peer that never answers a
        // close cannot hold it up for good.
        timeout.handshake_timeout = owner_.options.connectTimeout;
        ws_.set_option(timeout);
        ws_.read_message_max(owner_.options.maxMessageBytes);
        ws_.text(true);
        const Url& url = owner_.url;
        // The Host header leaves out a default port and gets back the brackets that ParseUrl
        // removed: host "::1" with port 9000 becomes "[::1]:9000".
        const bool defaultPort = url.port == (Tls ? "443" : "80");
        std::string host =
            url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
        if (!defaultPort)
        {
            host += ":" + url.port;
        }
        ws_.async_handshake(host, url.target,
                            [self = Self()](const beast::error_code& e) { self->OnHandshake(e); });
    }

    void OnHandshake(const beast::error_code& ec)
    {
        if (ec || aborted_)
        {
            return Fail("WebSocket handshake failed", ec);
        }
        // From here on Write accepts text, and Close sends a close frame instead of dropping the
        // socket.
        open_ = true;
        owner_.SessionOpened(this);
        ReadNext();
    }

    // One read is kept pending for as long as the connection is open. It also handles control
    // frames, and its failure is the one place where the end of an open connection is reported.
    void ReadNext()
    {
        ws_.async_read(buffer_, [self = Self()](const beast::error_code& ec, std::size_t)
                       { self->OnRead(ec); });
    }

    void OnRead(const beast::error_code& ec)
    {
        if (ec)
        {
            return Fail("connection failed", ec);
        }
        // Binary messages are read and dropped without notice.
        if (ws_.got_text())
        {
            owner_.Message(this, beast::buffers_to_string(buffer_.data()));
        }
        // async_read appends to the buffer, so without this the next message would arrive behind
        // the previous one.
        buffer_.consume(buffer_.size());
        ReadNext();
    }

    void WriteNext()
    {
        // The text stays at the front of the queue until OnWrite, because the write refers to its
        // bytes; push_back on a deque does not move them.
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = Self()](const beast::error_code& ec, std::size_t)
                        { self->OnWrite(ec); });
    }

    void OnWrite(const beast::error_code& ec)
    {
        if (ec)
        {
            // The read side reports the failure; the rest of the queue is lost with the link.
            queue_.clear();
            return;
        }
        queue_.pop_front();
        if (!queue_.empty())
        {
            WriteNext();
        }
    }

    WebSocketClient::Impl& owner_;
    tcp::resolver resolver_;
    websocket::stream<Layer> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    // These flags and the queue need no lock, as they are used on the I/O thread only.
    bool open_ = false;
    bool closing_ = false;
    bool aborted_ = false;
};
}  // namespace

void WebSocketClient::Impl::StartSession()
{
    if (!urlValid)
    {
        // `current` is empty here, so the null session passes the check in SessionEnded and the
        // handlers hear of the failure as usual.
        SessionEnded(nullptr, "invalid WebSocket address");
        return;
    }
    if (url.tls)
    {
        current = std::make_shared<ClientSession<true>>(*this);
    }
    else
    {
        current = std::make_shared<ClientSession<false>>(*this);
    }
    current->Start();
}

void WebSocketClient::Impl::SessionOpened(Session* s)
{
    if (s != current.get())
    {
        return;
    }
    // Connect's waiter wakes here and may return before onOpen has run.
    SetState(ReadyState::Open);
    if (handlers.onOpen)
    {
        handlers.onOpen();
    }
}

void WebSocketClient::Impl::SessionEnded(Session* s, const std::string& error)
{
    if (s != current.get())
    {
        return;
    }
    // Session and state are cleared before the handlers run, so that onError or onClose may call
    // ConnectAsync to reconnect. A Close waiting on another thread may therefore return before
    // onClose has run.
    current.reset();
    SetState(ReadyState::Closed);
    if (!error.empty() && handlers.onError)
    {
        handlers.onError(error);
    }
    if (handlers.onClose)
    {
        handlers.onClose();
    }
}

void WebSocketClient::Impl::Message(Session* s, const std::string& text)
{
    if (s == current.get() && handlers.onMessage)
    {
        handlers.onMessage(text);
    }
}

WebSocketClient::WebSocketClient(std::string url, Handlers handlers, WebSocketClientOptions options)
    : impl_(std::make_unique<Impl>())
{
    impl_->urlValid = ParseUrl(url, impl_->url);
    impl_->handlers = std::move(handlers);
    impl_->options = std::move(options);
    // The client is still built and its thread started, so each later connect reports the bad
    // address through the handlers.
    if (!impl_->urlValid)
    {
        LogError("WebSocket: invalid address " + url);
    }
    beast::error_code ec;
    impl_->tls.set_verify_mode(ssl::verify_peer, ec);
    if (impl_->options.caFile.empty())
    {
        impl_->tls.set_default_verify_paths(ec);
    }
    else
    {
        impl_->tls.load_verify_file(impl_->options.caFile, ec);
    }
    // Only logged: peer verification stays on, so a server whose issuer was not loaded fails in
    // the TLS handshake.
    if (ec)
    {
        LogError(Describe("WebSocket: cannot load trusted certificates", ec));
    }
    // Started last, when Impl is fully set up. The raw pointer stays valid because the destructor
    // joins the thread before Impl goes.
    impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

// Must not run on the I/O thread, which cannot join itself. Callbacks still queued are dropped, so
// a connection that is open at this point ends without onClose.
WebSocketClient::~WebSocketClient()
{
    impl_->ioc.stop();
    impl_->thread.join();
    // Left until after the join, since until then `current` belongs to the I/O thread.
    impl_->current.reset();
}

bool WebSocketClient::valid() const
{
    return impl_->urlValid;
}

void WebSocketClient::ConnectAsync()
{
    {
        // Test and change share one lock, so of two simultaneous callers only one starts a
        // session.
        std::lock_guard lock(impl_->waitMutex);
        if (impl_->state.load() != ReadyState::Closed)
        {
            return;
        }
        impl_->state.store(ReadyState::Connecting);
    }
    asio::post(impl_->ioc, [impl = impl_.get()] { impl->StartSession(); });
}

void WebSocketClient::Connect()
{
    ConnectAsync();
    // On the I/O thread a wait would block the very thread that has to change the state.
    if (!impl_->OnIoThread())
    {
        impl_->WaitFor([this] { return impl_->state.load() != ReadyState::Connecting; });
    }
}

void WebSocketClient::CloseAsync()
{
    {
        std::lock_guard lock(impl_->waitMutex);
        const ReadyState s = impl_->state.load();
        if (s == ReadyState::Closed || s == ReadyState::Closing)
        {
            return;
        }
        // A connect in progress stays Connecting, so a thread waiting in Connect is released only
        // when SessionEnded sets Closed.
        if (s == ReadyState::Open)
        {
            impl_->state.store(ReadyState::Closing);
        }
    }
    asio::post(impl_->ioc,
               [impl = impl_.get()]
               {
                   // The connection may have ended by itself before this runs.
                   if (impl->current)
                   {
                       impl->current->Close();
                   }
               });
}

void WebSocketClient::Close()
{
    CloseAsync();
    if (!impl_->OnIoThread())
    {
        impl_->WaitFor([this] { return impl_->state.load() == ReadyState::Closed; });
    }
}

// True means queued, not delivered: the text is dropped if the connection ends or starts closing
// first. Calls from one thread keep their order.
bool WebSocketClient::Send(std::string text)
{
    if (impl_->state.load() != ReadyState::Open)
    {
        return false;
    }
    asio::post(impl_->ioc,
               [impl = impl_.get(), text = std::move(text)]() mutable
               {
                   if (impl->current)
                   {
                       impl->current->Write(std::move(text));
                   }
               });
    return true;
}

ReadyState WebSocketClient::readyState() const
{
    return impl_->state.load();
}

}  // namespace Net
