// The WebSocket client and listener against each other on loopback.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/net/WebSocketClient.h"
#include "platform/net/WebSocketServer.h"
#include "support/ConsoleRecorder.h"
#include "support/DevCert.h"

namespace
{
using namespace std::chrono_literals;

// Everything a client or the server reported, in order, safe to read from the test thread.
class Events
{
public:
    // Called from the client's or server's own threads. The list only ever grows, so each test
    // uses a fresh Events object for a fresh history.
    void Add(std::string e)
    {
        {
            std::lock_guard lock(mutex_);
            list_.push_back(std::move(e));
        }
        // Notifying after the inner scope has released the mutex lets a woken waiter take it at
        // once instead of blocking on it again.
        changed_.notify_all();
    }
    // Waits (bounded) until an event equal to `e`, or starting with it, has arrived.
    bool WaitFor(const std::string& e, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(mutex_);
        // The predicate is checked before the first wait, so an event that came in earlier returns
        // true immediately. For the same reason, waiting twice for the same text does not wait for
        // a second occurrence.
        return changed_.wait_for(lock, limit, [&] { return FindLocked(e); });
    }
    // Looks only at what has arrived so far. To rule an event out, first wait for one that must
    // come after it, as the tests do with "close".
    bool Has(const std::string& e)
    {
        std::lock_guard lock(mutex_);
        return FindLocked(e);
    }
    // Returns a copy, so the caller can walk it without the lock while handlers keep adding.
    std::vector<std::string> List()
    {
        std::lock_guard lock(mutex_);
        return list_;
    }

private:
    // The caller must hold mutex_. rfind with position 0 can match only at the start, so "open:"
    // finds "open:7" and "close:1:" does not find "close:10:...". An empty `e` matches as soon as
    // the list holds anything.
    bool FindLocked(const std::string& e) const
    {
        for (const std::string& s : list_)
        {
            if (s.rfind(e, 0) == 0)
            {
                return true;
            }
        }
        return false;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> list_;
};

// The handlers are listed in the order open, message, error, close. They keep a reference to `ev`,
// so the tests declare the Events object before the client, which makes it outlive the client.
Net::WebSocketClient::Handlers Record(Events& ev)
{
    return {[&ev] { ev.Add("open"); }, [&ev](const std::string& t) { ev.Add("message:" + t); },
            [&ev](const std::string& e) { ev.Add("error:" + e); }, [&ev] { ev.Add("close"); }};
}

// An echo server that prefixes every frame with "echo:" and reports its events.
struct EchoServer
{
    // Starts the server right away and leaves the outcome in `started`, which tests check before
    // going on. It does not set plainMode: MakeServer does that, and Url depends on it.
    explicit EchoServer(bool plain, std::string address = "127.0.0.1",
                        std::size_t maxMessage = 1u << 20,
                        const std::function<void(Net::WebSocketServerOptions&)>& tune = {})
    {
        const auto& cert = TestSupport::GetDevCert();
        Net::WebSocketServerOptions o;
        o.address = std::move(address);
        o.plain = plain;
        o.certFile = cert.certFile;
        o.keyFile = cert.keyFile;
        o.maxMessageBytes = maxMessage;
        // Short, so that a connection stalled in its handshake is dropped quickly within a test.
        o.handshakeTimeout = 300ms;
        // Runs after the settings above, so a test can override any of them.
        if (tune)
        {
            tune(o);
        }
        Net::WebSocketServer::Handlers h;
        // The handlers capture `this`, so the object must stay at one address for as long as the
        // server runs.
        h.onOpen = [this](Net::WebSocketServer::ConnectionId id, const std::string&)
        { events.Add("open:" + std::to_string(id)); };
        h.onMessage = [this](Net::WebSocketServer::ConnectionId id, std::string_view text)
        {
            // "bye" is the one message that is not echoed: it lets a client trigger a close that
            // starts on the server's side.
            if (text == "bye")
            {
                server->Close(id);
                return;
            }
            server->Send(id, "echo:" + std::string(text));
        };
        h.onClose = [this](Net::WebSocketServer::ConnectionId id, const std::string& why)
        { events.Add("close:" + std::to_string(id) + ":" + why); };
        h.onHttp = [](const Net::HttpRequest& r)
        {
            const std::string* ask = r.Header("KV4-Request");
            return Net::HttpResponse{200, "text/plain",
                                     ask ? *ask + "@" + r.remoteAddress : "none"};
        };
        // The pointer is set before Start, because the message handler uses `server` and may run
        // as soon as connections are accepted.
        server = std::make_unique<Net::WebSocketServer>(o, h);
        started = server->Start();
    }
    std::string Url(const std::string& host = "127.0.0.1") const
    {
        return std::string(plainMode ? "ws://" : "wss://") + host + ":" +
               std::to_string(server->port()) + "/";
    }
    // Declared before `server` and so destroyed after it: a close reported while the server shuts
    // down still has a list to go to.
    Events events;
    std::unique_ptr<Net::WebSocketServer> server;
    bool started = false;
    bool plainMode = false;
};

std::unique_ptr<EchoServer> MakeServer(
    bool plain, std::string address = "127.0.0.1", std::size_t maxMessage = 1u << 20,
    const std::function<void(Net::WebSocketServerOptions&)>& tune = {})
{
    auto s = std::make_unique<EchoServer>(plain, std::move(address), maxMessage, tune);
    s->plainMode = plain;
    return s;
}

Net::WebSocketClientOptions WithCa()
{
    Net::WebSocketClientOptions o;
    o.caFile = TestSupport::GetDevCert().caFile;
    // Shorter than the 10 s default of Events::WaitFor, so a connect that times out can still be
    // reported within the wait.
    o.connectTimeout = 5s;
    return o;
}

// Reads until the peer closes or the bounded wait ends; true when the peer closed.
bool PeerCloses(boost::asio::ip::tcp::socket& socket, std::string* received = nullptr)
{
    socket.non_blocking(false);
    timeval tv{5, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    for (;;)
    {
        boost::system::error_code ec;
        const std::size_t n = socket.read_some(boost::asio::buffer(buf), ec);
        // Appended before the error is looked at; on an error `n` is 0 and nothing is added.
        if (received != nullptr)
        {
            received->append(buf, n);
        }
        // A reset counts as closing too: a peer that closes a socket with unread input may send a
        // reset instead of an orderly end.
        if (ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset)
        {
            return true;
        }
        if (ec)
        {
            return false;
        }
    }
}
}  // namespace

TEST(WebSocket, SecureEchoWithTheLocalCa)
{
    TestSupport::ConsoleRecorder quiet;
    ASSERT_TRUE(TestSupport::GetDevCert().ok);
    auto server = MakeServer(false);
    ASSERT_TRUE(server->started);
    // One round by address and one by name, so the certificate has to cover both.
    for (const std::string host : {"127.0.0.1", "localhost"})
    {
        Events ev;
        Net::WebSocketClient client(server->Url(host), Record(ev), WithCa());
        EXPECT_EQ(client.readyState(), Net::ReadyState::Closed);
        client.Connect();
        // Checked without waiting: Connect is expected to return only once the connection is open
        // or has failed, unlike ConnectAsync.
        ASSERT_EQ(client.readyState(), Net::ReadyState::Open) << host;
        EXPECT_TRUE(client.Send("hello \xc3\xa9"));
        ASSERT_TRUE(ev.WaitFor("message:echo:hello \xc3\xa9"));
        client.Close();
        EXPECT_EQ(client.readyState(), Net::ReadyState::Closed);
        ASSERT_TRUE(ev.WaitFor("close"));
        // Comparing the whole list also proves that nothing was reported twice, out of order, or
        // as an error.
        EXPECT_EQ(ev.List(),
                  (std::vector<std::string>{"open", "message:echo:hello \xc3\xa9", "close"}));
    }
    // Connection ids count from 1, so this is the first round's connection. The server notices the
    // close on its own, hence the wait.
    EXPECT_TRUE(server->events.WaitFor("close:1:closed by client"));
}

TEST(WebSocket, CertificateVerificationFailsWithoutTheCaAndForAnotherHost)
{
    TestSupport::ConsoleRecorder quiet;
    ASSERT_TRUE(TestSupport::GetDevCert().ok);
    struct Case
    {
        const char* name;
        std::string listen;
        bool withCa;
    };
    // 127.0.0.2 is loopback too, but the certificate does not name it.
    const Case cases[] = {{"system trust store", "127.0.0.1", false},
                          {"address not in the certificate", "127.0.0.2", true}};
    for (const Case& c : cases)
    {
        auto server = MakeServer(false, c.listen);
        ASSERT_TRUE(server->started) << c.name;
        Events ev;
        // Without the CA file the client is left with its default options and has no reason to
        // accept the test certificate. The second case has the CA, so only the address mismatch
        // can make it fail.
        Net::WebSocketClientOptions o = c.withCa ? WithCa() : Net::WebSocketClientOptions{};
        Net::WebSocketClient client(server->Url(c.listen), Record(ev), o);
        client.Connect();
        EXPECT_EQ(client.readyState(), Net::ReadyState::Closed) << c.name;
        ASSERT_TRUE(ev.WaitFor("close")) << c.name;
        // Meaningful only after the wait for "close": an "open" would have been recorded before
        // it.
        EXPECT_FALSE(ev.Has("open")) << c.name;
        EXPECT_TRUE(ev.Has("error:TLS handshake failed")) << c.name;
        EXPECT_FALSE(server->events.Has("open:")) << c.name;
    }
}

TEST(WebSocket, AsyncCloseLeavesOpenAtOnceEndsClosedAndTheClientReconnects)
{
    TestSupport::ConsoleRecorder quiet;
    auto server = MakeServer(true);
    ASSERT_TRUE(server->started);
    Events ev;
    Net::WebSocketClient client(server->Url(), Record(ev), WithCa());
    client.ConnectAsync();
    // Either Connecting or already Open is fine here, depending on how far the connection has got.
    EXPECT_NE(client.readyState(), Net::ReadyState::Closed);
    ASSERT_TRUE(ev.WaitFor("open"));
    client.CloseAsync();
    // Closing when it returns; the I/O thread may finish the close handshake on loopback
    // before the state is read, so Closed is as good.
    const Net::ReadyState afterClose = client.readyState();
    EXPECT_TRUE(afterClose == Net::ReadyState::Closing || afterClose == Net::ReadyState::Closed)
        << static_cast<int>(afterClose);
    client.CloseAsync();  // a second close while closing changes nothing
    ASSERT_TRUE(ev.WaitFor("close"));
    EXPECT_EQ(client.readyState(), Net::ReadyState::Closed);
    EXPECT_FALSE(client.Send("late"));

    // The same client object connects a second time. The test checks the state rather than waiting
    // for "open", because the first connection's "open" is still in the list and would satisfy the
    // wait at once.
    client.Connect();
    ASSERT_EQ(client.readyState(), Net::ReadyState::Open);
    client.Send("again");
    EXPECT_TRUE(ev.WaitFor("message:echo:again"));
}

TEST(WebSocket, ServerCloseAndConnectFailureRaiseClose)
{
    TestSupport::ConsoleRecorder quiet;
    auto server = MakeServer(true);
    ASSERT_TRUE(server->started);
    Events ev;
    Net::WebSocketClient client(server->Url(), Record(ev), WithCa());
    client.Connect();
    // The order matters: the server handles "first" before "bye", so the echo is already recorded
    // when "close" arrives and Has is enough below.
    client.Send("first");
    client.Send("bye");
    ASSERT_TRUE(ev.WaitFor("close"));
    EXPECT_TRUE(ev.Has("message:echo:first"));
    EXPECT_TRUE(server->events.WaitFor("close:1:closed by server"))
        << ::testing::PrintToString(server->events.List());

    // Taken before the reset, since Url asks the server for its port. Once the server is gone
    // nothing listens there and the connect fails.
    const std::string url = server->Url();
    server.reset();
    Events ev2;
    Net::WebSocketClient refused(url, Record(ev2), WithCa());
    refused.Connect();
    EXPECT_EQ(refused.readyState(), Net::ReadyState::Closed);
    EXPECT_TRUE(ev2.WaitFor("error:connect failed"));
    EXPECT_TRUE(ev2.WaitFor("close"));

    Events ev3;
    Net::WebSocketClient invalid("http://nowhere", Record(ev3));
    EXPECT_FALSE(invalid.valid());
    invalid.Connect();
    EXPECT_TRUE(ev3.WaitFor("close"));
}

TEST(WebSocket, OversizedOrInvalidFramesDropOnlyTheirConnection)
{
    TestSupport::ConsoleRecorder quiet;
    auto server = MakeServer(true, "127.0.0.1", 64 * 1024);
    ASSERT_TRUE(server->started);
    Events good;
    // Opened before the bad frames and used again after them, to show that the server and its
    // other connections survive.
    Net::WebSocketClient steady(server->Url(), Record(good), WithCa());
    steady.Connect();
    ASSERT_EQ(steady.readyState(), Net::ReadyState::Open);

    // The first frame is 104857600 bytes against a limit of 65536. The second is short enough, but
    // the bytes 0xFF and 0xFE can never occur in UTF-8.
    const std::string bad[] = {std::string(100u << 20, 'x'), "bad \xff\xfe utf-8"};
    for (const std::string& frame : bad)
    {
        Events ev;
        Net::WebSocketClient client(server->Url(), Record(ev), WithCa());
        client.Connect();
        ASSERT_EQ(client.readyState(), Net::ReadyState::Open);
        client.Send(frame);
        // A longer limit than the default leaves room for sending the 100 MiB frame.
        EXPECT_TRUE(ev.WaitFor("close", 20s));
        EXPECT_FALSE(ev.Has("message:"));
    }
    steady.Send("still here");
    EXPECT_TRUE(good.WaitFor("message:echo:still here"));
}

TEST(WebSocket, AStalledHandshakeIsClosedWithoutHoldingUpOthers)
{
    TestSupport::ConsoleRecorder quiet;
    auto server = MakeServer(true);
    ASSERT_TRUE(server->started);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket slow(io);
    slow.connect({boost::asio::ip::make_address("127.0.0.1"), server->server->port()});
    // The request breaks off inside a header name, so the server cannot complete this handshake
    // and its 300 ms timeout has to end it.
    boost::asio::write(slow, boost::asio::buffer(std::string("GET / HTTP/1.1\r\nHo")));

    Events ev;
    // Connects and gets its echo while the first socket may still be pending, which would fail if
    // one handshake blocked the others.
    Net::WebSocketClient client(server->Url(), Record(ev), WithCa());
    client.Connect();
    ASSERT_EQ(client.readyState(), Net::ReadyState::Open);
    client.Send("meanwhile");
    EXPECT_TRUE(ev.WaitFor("message:echo:meanwhile"));
    EXPECT_TRUE(PeerCloses(slow));
}

TEST(WebSocket, PlainHttpRequestsReachTheHttpHandler)
{
    TestSupport::ConsoleRecorder quiet;
    auto server = MakeServer(true);
    ASSERT_TRUE(server->started);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), server->server->port()});
    boost::asio::write(s, boost::asio::buffer(std::string(
                              "GET / HTTP/1.1\r\nHost: localhost\r\nkv4-request: get-ip\r\n\r\n")));
    std::string answer;
    // Reads to the end of the connection, so `answer` holds the full response. This relies on the
    // server closing after it has answered.
    EXPECT_TRUE(PeerCloses(s, &answer));
    EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
    // The leading blank line ties the match to the start of the body, so a header with the same
    // text would not pass.
    EXPECT_NE(answer.find("\r\n\r\nget-ip@127.0.0.1"), std::string::npos) << answer;
}

TEST(WebSocket, StartFailsCleanlyWithoutACertificate)
{
    TestSupport::ConsoleRecorder log;
    Net::WebSocketServerOptions o;
    o.certFile = "/nonexistent/server.crt";
    o.keyFile = "/nonexistent/server.key";
    // Empty handlers will do: Start fails, so no connection ever comes to call them.
    Net::WebSocketServer server(o, {});
    EXPECT_FALSE(server.Start());
    EXPECT_TRUE(log.ContainsError("cannot load certificate"));
}

namespace
{
// A plain WebSocket upgrade written by hand; the socket then never reads.
void UpgradeWithoutReading(boost::asio::ip::tcp::socket& socket, std::uint16_t port)
{
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    const int small = 4096;
    // A small receive buffer fills early, so the server's frames back up on its side sooner.
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    boost::asio::write(
        socket, boost::asio::buffer(
                    std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Key: "
                                "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")));
}

// Gives the digits after the first "open:" event, such as "7" for "open:7", or an empty string if
// there is none. Wait for "open:" first, because std::stoull throws on an empty string. The cast
// is needed since List locks the mutex and is not const.
std::string OpenedId(const Events& events)
{
    for (const std::string& e : const_cast<Events&>(events).List())
    {
        if (e.rfind("open:", 0) == 0)
        {
            return e.substr(5);
        }
    }
    return {};
}
}  // namespace

TEST(WebSocket, AClientThatNeverReadsIsDroppedAtTheQueueBound)
{
    TestSupport::ConsoleRecorder log;
    auto server = MakeServer(true, "127.0.0.1", 1u << 20,
                             [](Net::WebSocketServerOptions& o)
                             {
                                 // With the 64 KiB frames used below, 16 of them make up the 1 MiB
                                 // byte limit, so that limit is reached well before 64 frames.
                                 o.maxQueuedFrames = 64;
                                 o.maxQueuedBytes = 1u << 20;
                             });
    ASSERT_TRUE(server->started);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket deaf(io);
    UpgradeWithoutReading(deaf, server->server->port());
    ASSERT_TRUE(server->events.WaitFor("open:"));
    const std::string id = OpenedId(server->events);
    // Far more than the socket buffers hold: the rest waits in the server's queue.
    const std::string frame(64 * 1024, 'p');
    // Stops as soon as Send refuses a frame. The cap of 400 frames, 25 MiB in all, keeps the loop
    // finite if the bound never takes effect.
    for (int i = 0; i < 400 && server->server->Send(std::stoull(id), frame); ++i)
    {
    }
    EXPECT_TRUE(server->events.WaitFor("close:" + id + ":does not read its frames"));
    EXPECT_TRUE(log.ContainsError("does not read"));
}

TEST(WebSocket, SilentConnectionsGiveWayToNewOnesAndTimeOut)
{
    TestSupport::ConsoleRecorder log;
    auto server = MakeServer(true, "127.0.0.1", 1u << 20,
                             [](Net::WebSocketServerOptions& o)
                             {
                                 o.maxConnections = 3;
                                 o.maxConnectionsPerAddress = 3;
                                 o.admissionTimeout = 400ms;
                             });
    ASSERT_TRUE(server->started);
    boost::asio::io_context io;
    // Keeps the sockets open on the test's side, so any close seen later comes from the server.
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> silent;
    const auto openSilent = [&](int n)
    {
        for (int i = 0; i < n; ++i)
        {
            silent.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
            UpgradeWithoutReading(*silent.back(), server->server->port());
        }
    };
    openSilent(3);

    // Waiting for all three makes sure that the slots are taken before the client connects, and
    // that the client gets id 4.
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(server->events.WaitFor("open:" + std::to_string(i)));
    }
    // Every slot is taken, but by connections that have not been admitted.
    Events ev;
    Net::WebSocketClient client(server->Url(), Record(ev), WithCa());
    client.Connect();
    ASSERT_EQ(client.readyState(), Net::ReadyState::Open);
    ASSERT_TRUE(server->events.WaitFor("open:4"));
    // From here on the client is exempt from both displacement and the admission deadline; the
    // rest of the test depends on it.
    server->server->Admit(4);
    client.Send("admitted");
    ASSERT_TRUE(ev.WaitFor("message:echo:admitted"));

    // Newer silent ones push out older silent ones, never the admitted client.
    openSilent(6);
    client.Send("still served");
    EXPECT_TRUE(ev.WaitFor("message:echo:still served"));
    for (auto& s : silent)
    {
        // True for a displaced connection as well as for a timed-out one; the unread upgrade
        // response is drained on the way.
        EXPECT_TRUE(PeerCloses(*s)) << "every silent connection ends by the deadline";
    }
    // All silent connections have ended by now, so an echo shows that the deadline passed the
    // admitted client by.
    client.Send("after the deadline");
    EXPECT_TRUE(ev.WaitFor("message:echo:after the deadline"));
    // Nine silent connections were dropped, yet one or two log lines are expected for all of them.
    std::size_t lines = 0;
    for (const std::string& t : log.Texts())
    {
        lines += t.find("WebSocket server:") != std::string::npos ? 1 : 0;
    }
    EXPECT_LE(lines, 2u) << "a flood of dropped connections is summed up, not logged one by one";
    EXPECT_GE(lines, 1u);
}

namespace
{
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// A client written against the WebSocket library directly, so a test can send what the game's
// own client never would and read the listener's close code.
class RawClient
{
public:
    // Blocks until the WebSocket handshake is done and throws if a step fails, so a constructed
    // client is ready to send. The layers come up from the bottom: TCP, then TLS on a secure link,
    // then WebSocket.
    RawClient(unsigned short port, bool plain) : plain_(plain)
    {
        tls_.load_verify_file(TestSupport::GetDevCert().caFile);
        const boost::asio::ip::tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), port);
        if (plain_)
        {
            beast::get_lowest_layer(plainWs_).connect(at);
            plainWs_.handshake("127.0.0.1", "/");
        }
        else
        {
            beast::get_lowest_layer(tlsWs_).connect(at);
            tlsWs_.next_layer().handshake(boost::asio::ssl::stream_base::client);
            tlsWs_.handshake("127.0.0.1", "/");
        }
    }
    // The listener may fail the connection before a write has ended: its close frame is what
    // counts, not how the write ended.
    void Text(const std::string& text)
    {
        Each([&](auto& ws) { ws.write(boost::asio::buffer(text), writeError_); });
    }
    // One frame as its bytes, after the client's mask (zero, so the payload stays as it is).
    void Raw(std::string frameHead)
    {
        // Frames from a client must carry a four-byte mask key after the length. A head of 83 80
        // thus goes out as 83 80 00 00 00 00.
        frameHead.append(4, '\0');
        // Writing to the layer below the WebSocket stream bypasses its framing, which would not
        // produce such a frame. On a secure link that layer is TLS, so the bytes are still
        // encrypted.
        Each([&](auto& ws)
             { boost::asio::write(ws.next_layer(), boost::asio::buffer(frameHead), writeError_); });
    }
    void Close(std::uint16_t code)
    {
        // Sends the close frame and waits for the listener's, which the stream then keeps for
        // ServerClose to read.
        Each([&](auto& ws) { ws.close(websocket::close_reason(code), closeError_); });
    }
    // The code of the listener's close frame, once the connection has ended; 0 without one.
    std::uint16_t ServerClose()
    {
        std::uint16_t code = 0;
        Each(
            [&](auto& ws)
            {
                beast::flat_buffer buffer;
                beast::error_code ec;
                // Reads and discards messages until the close frame or a failure ends the loop. If
                // Close already failed, the connection is over and reading is skipped.
                while (!closeError_ && !ec)
                {
                    ws.read(buffer, ec);
                }
                code = ws.reason().code;
            });
        return code;
    }

private:
    // The two streams have different types, so `f` must be a generic callable that compiles for
    // both; only the one in use is passed to it.
    template <class F>
    void Each(F&& f)
    {
        if (plain_)
        {
            f(plainWs_);
        }
        else
        {
            f(tlsWs_);
        }
    }
    bool plain_;
    // io_ and tls_ must stay above the streams, which are built from them and have to be destroyed
    // first. Both streams exist in every client, but only one is connected.
    boost::asio::io_context io_;
    boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_client};
    websocket::stream<beast::tcp_stream> plainWs_{io_};
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> tlsWs_{io_, tls_};
    // Stays empty when Close was not called, so ServerClose then reads until the listener ends the
    // connection.
    beast::error_code closeError_;
    beast::error_code writeError_;
};
}  // namespace

// A client's protocol violations are answered with their close code and named in the reason the
// connection ended with, over a plain and a secure link alike; a close code that no peer may
// send is one of them, not echoed back.
TEST(WebSocket, ProtocolViolationsAreAnsweredWithTheirCodeAndNamed)
{
    TestSupport::ConsoleRecorder quiet;
    struct Case
    {
        const char* name;
        std::function<void(RawClient&)> act;
        std::uint16_t answer;
        std::string reason;
    };
    // 4000 lies in the range left to applications, so it is echoed; 5000 is above every valid
    // code. In 83 80, opcode 3 is reserved and the length is 0. In the last head, 81 is a final
    // text frame and FF means masked with a 64-bit length: 0x19000, or 102400 bytes, over the
    // 65536 limit. The explicit length of 10 keeps the zero bytes, at which the string would
    // otherwise end.
    const Case cases[] = {
        {"a valid close code", [](RawClient& c) { c.Close(4000); }, 4000, "closed by client"},
        {"close code 5000", [](RawClient& c) { c.Close(5000); }, 1002,
         "protocol violation (1002): the client closed with the invalid close code 5000"},
        {"a reserved opcode", [](RawClient& c) { c.Raw("\x83\x80"); }, 1002,
         "protocol violation (1002): protocol error"},
        {"text that is not UTF-8", [](RawClient& c) { c.Text("bad \xff\xfe"); }, 1007,
         "protocol violation (1007): invalid frame payload"},
        // Only the head of a 100 KiB frame: the listener answers it before any payload comes,
        // so no unread bytes reset the link under its close frame.
        {"a message over the limit",
         [](RawClient& c) { c.Raw(std::string("\x81\xFF\0\0\0\0\0\x01\x90\0", 10)); }, 1009,
         "protocol violation (1009): message too big"},
    };
    for (const bool plain : {true, false})
    {
        auto server = MakeServer(plain, "127.0.0.1", 64 * 1024);
        ASSERT_TRUE(server->started);
        // Each server numbers its connections from 1 and the cases run one after another, so the
        // case's position is its connection id.
        int id = 0;
        for (const Case& c : cases)
        {
            RawClient client(server->server->port(), plain);
            c.act(client);
            // Returns once the connection has ended for the client; the server's own close event
            // may come slightly later, so it is waited for.
            EXPECT_EQ(client.ServerClose(), c.answer) << c.name << (plain ? " (plain)" : " (TLS)");
            EXPECT_TRUE(server->events.WaitFor("close:" + std::to_string(++id) + ":" + c.reason))
                << c.name << (plain ? " (plain)" : " (TLS)") << "\n"
                << server->events.List().back();
        }
    }
}
