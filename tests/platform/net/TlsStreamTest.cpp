// The listener's TLS stream against a client whose every byte on the wire the test decides.

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/net/TlsStream.h"
#include "support/DevCert.h"

namespace
{
using namespace std::chrono_literals;
using Net::Detail::TlsStream;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct Outcome
{
    error_code ec;
    std::size_t bytes = 0;
};

// A TLS client on memory BIOs over a blocking socket: records are made first and sent when,
// and in as many pieces as, the test says.
class WireClient
{
public:
    explicit WireClient(unsigned short port, int maxVersion = 0)
    {
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
        if (maxVersion != 0)
        {
            SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        }
        ssl_ = SSL_new(ctx_);
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        SSL_set_bio(ssl_, in_, out_);
        SSL_set_connect_state(ssl_);
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        timeval limit{10, 0};  // a server that never answers fails the test, not hangs it
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~WireClient()
    {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
    }

    // The client's side of a handshake, or of a renegotiation once asked for; false when it
    // failed.
    bool Handshake()
    {
        for (;;)
        {
            const int r = SSL_do_handshake(ssl_);
            Send(Pending());
            if (r == 1)
            {
                return true;
            }
            if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ || !Receive())
            {
                return false;
            }
        }
    }
    std::string Seal(const std::string& text)
    {
        SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
        return Pending();
    }
    std::string CloseNotify()
    {
        SSL_shutdown(ssl_);
        return Pending();
    }
    void Send(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }
    // Up to `count` bytes of text; fewer when the server ends the stream first.
    std::string Read(std::size_t count)
    {
        std::string text;
        char chunk[16384];
        while (text.size() < count)
        {
            const int r = SSL_read(ssl_, chunk, sizeof chunk);
            if (r > 0)
            {
                text.append(chunk, static_cast<std::size_t>(r));
            }
            else if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ || !Receive())
            {
                break;
            }
        }
        return text;
    }
    // True once the server's close_notify has come.
    bool ReadsCloseNotify()
    {
        Read(1);
        return (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) != 0;
    }
    SSL* native() { return ssl_; }
    tcp::socket& socket() { return socket_; }

private:
    bool Receive()
    {
        char chunk[65536];
        error_code ec;
        const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
        if (ec)
        {
            return false;
        }
        BIO_write(in_, chunk, static_cast<int>(n));
        return true;
    }
    std::string Pending()
    {
        std::string bytes;
        char chunk[16384];
        int n = 0;
        while ((n = BIO_read(out_, chunk, sizeof chunk)) > 0)
        {
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    asio::io_context io_;
    tcp::socket socket_{io_};
    SSL_CTX* ctx_ = SSL_CTX_new(TLS_client_method());
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
};

// The stream under test on an I/O thread of its own, as the listener runs it; every operation
// is started on that thread and its outcome handed back through a future.
class ServerSide
{
public:
    ServerSide()
    {
        const auto& cert = TestSupport::GetDevCert();
        tls_.use_certificate_chain_file(cert.certFile);
        tls_.use_private_key_file(cert.keyFile, ssl::context::pem);
        TlsStream::Configure(tls_);
        acceptor_.open(tcp::v4());
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ServerSide()
    {
        asio::post(io_, [this] { stream_.reset(); });
        work_.reset();
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

    // Takes the client's connection, which has connected already.
    void Accept() { stream_ = std::make_unique<TlsStream>(acceptor_.accept(), tls_); }
    TlsStream& stream() { return *stream_; }

    std::future<Outcome> Handshake()
    {
        return Run([](TlsStream& s, auto done) { s.async_handshake(done); });
    }
    std::future<Outcome> Shutdown()
    {
        return Run([](TlsStream& s, auto done) { s.async_shutdown(done); });
    }
    std::future<Outcome> Read(std::size_t most = 4096)
    {
        received_.assign(most, '\0');
        return Run([this](TlsStream& s, auto done)
                   { s.async_read_some(asio::buffer(received_), done); });
    }
    std::future<Outcome> Write(std::vector<std::string> pieces)
    {
        written_ = std::move(pieces);
        return Run(
            [this](TlsStream& s, auto done)
            {
                std::vector<asio::const_buffer> buffers;
                for (const std::string& p : written_)
                {
                    buffers.push_back(asio::buffer(p));
                }
                s.async_write_some(buffers, done);
            });
    }
    void Close()
    {
        asio::post(io_, [this] { stream_->close(); });
    }
    std::string Received(const Outcome& o) const { return received_.substr(0, o.bytes); }

    // Waits until the server has taken every byte sent so far off its socket.
    bool Drained()
    {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        int queued = 1;
        while (ioctl(stream_->socket().native_handle(), FIONREAD, &queued) == 0 && queued > 0 &&
               std::chrono::steady_clock::now() < limit)
        {
            std::this_thread::yield();
        }
        return queued == 0;
    }

private:
    template <class Start>
    std::future<Outcome> Run(Start start)
    {
        auto promise = std::make_shared<std::promise<Outcome>>();
        auto future = promise->get_future();
        asio::post(io_,
                   [this, start, promise]
                   {
                       start(*stream_,
                             [promise](const error_code& ec, std::size_t bytes = 0) {
                                 promise->set_value(Outcome{ec, bytes});
                             });
                   });
        return future;
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    ssl::context tls_{ssl::context::tls_server};
    tcp::acceptor acceptor_{io_};
    std::unique_ptr<TlsStream> stream_;
    std::string received_;
    std::vector<std::string> written_;
    std::thread thread_;
};

bool Ready(std::future<Outcome>& f, std::chrono::milliseconds wait = 10s)
{
    return f.wait_for(wait) == std::future_status::ready;
}

// A connection with its handshake done: the server side and the client.
struct Connected
{
    explicit Connected(int maxVersion = 0) : client(server.port(), maxVersion)
    {
        server.Accept();
        auto handshake = server.Handshake();
        handshaken = client.Handshake() && Ready(handshake) && !handshake.get().ec;
    }
    ServerSide server;
    WireClient client;
    bool handshaken = false;
};
}  // namespace

// A record comes whole to the reader however the network cuts it; writes go out whole, a
// frame's head and body in one record, and past a full socket.
TEST(TlsStream, RecordsArriveWholeAcrossSplitReadsAndFullSockets)
{
    ASSERT_TRUE(TestSupport::GetDevCert().ok);
    Connected c;
    ASSERT_TRUE(c.handshaken);

    auto read = c.server.Read();
    const std::string record = c.client.Seal("a record in pieces");
    std::size_t sent = 0;
    for (const std::size_t cut : {std::size_t{1}, std::size_t{5}, record.size() / 2})
    {
        c.client.Send(record.substr(sent, cut - sent));
        sent = cut;
        ASSERT_TRUE(c.server.Drained());
        EXPECT_FALSE(Ready(read, 0ms)) << "only the first " << cut << " bytes of the record";
    }
    c.client.Send(record.substr(sent));
    ASSERT_TRUE(Ready(read));
    const Outcome got = read.get();
    EXPECT_FALSE(got.ec) << got.ec.message();
    EXPECT_EQ(c.server.Received(got), "a record in pieces");

    auto gathered = c.server.Write({"\x81\x05", "hello", " and more"});
    ASSERT_TRUE(Ready(gathered));
    EXPECT_EQ(gathered.get().bytes, 16u);
    EXPECT_EQ(c.client.Read(16), "\x81\x05hello and more");

    // A small send buffer and a client that does not read yet: the write waits on the socket,
    // while a read goes on beside it through a key update that asks for the server's.
    const int small = 4096;
    setsockopt(c.server.stream().socket().native_handle(), SOL_SOCKET, SO_SNDBUF, &small,
               sizeof small);
    std::string large(1 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
    {
        large[i] = static_cast<char>('a' + i % 23);
    }
    auto write = c.server.Write({large});
    auto beside = c.server.Read();
    ASSERT_EQ(SSL_key_update(c.client.native(), SSL_KEY_UPDATE_REQUESTED), 1);
    c.client.Send(c.client.Seal("read beside a write"));
    ASSERT_TRUE(Ready(beside));
    const Outcome read2 = beside.get();
    EXPECT_FALSE(read2.ec) << read2.ec.message();
    EXPECT_EQ(c.server.Received(read2), "read beside a write");
    EXPECT_TRUE(c.client.Read(large.size()) == large);
    ASSERT_TRUE(Ready(write));
    const Outcome wrote = write.get();
    EXPECT_FALSE(wrote.ec) << wrote.ec.message();
    EXPECT_EQ(wrote.bytes, large.size());
}

// Gathered writes to a client that does not read: the one that finds the socket full is tried
// again from its own copy of the bytes, and every record arrives as it was written.
TEST(TlsStream, AGatheredWriteThatWaitsIsTriedAgainFromItsOwnCopy)
{
    ASSERT_TRUE(TestSupport::GetDevCert().ok);
    Connected c;
    ASSERT_TRUE(c.handshaken);
    const int small = 4096;
    setsockopt(c.server.stream().socket().native_handle(), SOL_SOCKET, SO_SNDBUF, &small,
               sizeof small);
    setsockopt(c.client.socket().native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string head = "\x82\x7e";
    std::string expected;
    bool waited = false;
    for (int i = 0; i < 2000 && !waited; ++i)
    {
        const std::string body(8000, static_cast<char>('A' + i % 26));
        auto piece = c.server.Write({head, body, body});
        expected += head + body + body;
        waited = !Ready(piece, 100ms);
        if (waited)
        {
            EXPECT_TRUE(c.client.Read(expected.size()) == expected);
            ASSERT_TRUE(Ready(piece));
        }
        const Outcome done = piece.get();
        ASSERT_FALSE(done.ec) << done.ec.message();
        ASSERT_EQ(done.bytes, head.size() + 2 * body.size());
    }
    EXPECT_TRUE(waited) << "no gathered write found the socket full";
}

// How the peer ends the stream decides what a pending read ends with: a close_notify is the
// end of the stream, anything short of one is a truncation, a tampered record a TLS error.
TEST(TlsStream, APendingReadTellsHowThePeerEnded)
{
    ASSERT_TRUE(TestSupport::GetDevCert().ok);
    struct Case
    {
        const char* name;
        std::function<void(WireClient&)> end;
        error_code expected;  // unset: any error of OpenSSL's own
    };
    // A FIN, not a reset: the client leaves the server's session tickets unread.
    const auto closeSocket = [](WireClient& c) { c.socket().shutdown(tcp::socket::shutdown_send); };
    const Case cases[] = {
        {"close_notify", [](WireClient& c) { c.Send(c.CloseNotify()); }, asio::error::eof},
        {"closed between records", closeSocket, ssl::error::stream_truncated},
        {"closed within a record",
         [&](WireClient& c)
         {
             c.Send(c.Seal("never whole").substr(0, 9));
             closeSocket(c);
         },
         ssl::error::stream_truncated},
        {"a tampered record",
         [](WireClient& c)
         {
             std::string record = c.Seal("tampered");
             record.back() = static_cast<char>(record.back() ^ 1);
             c.Send(record);
         },
         {}},
    };
    for (const Case& k : cases)
    {
        Connected c;
        ASSERT_TRUE(c.handshaken) << k.name;
        auto read = c.server.Read();
        k.end(c.client);
        ASSERT_TRUE(Ready(read)) << k.name;
        const Outcome got = read.get();
        if (k.expected)
        {
            EXPECT_EQ(got.ec, k.expected) << k.name << ": " << got.ec.message();
        }
        else
        {
            EXPECT_EQ(&got.ec.category(), &asio::error::get_ssl_category())
                << k.name << ": " << got.ec.message();
        }
        EXPECT_EQ(got.bytes, 0u) << k.name;
    }
}

// A client that asks to renegotiate is refused, and its connection ends.
TEST(TlsStream, RenegotiationIsRefused)
{
    ASSERT_TRUE(TestSupport::GetDevCert().ok);
    Connected c(TLS1_2_VERSION);
    ASSERT_TRUE(c.handshaken);
    auto read = c.server.Read();
    ASSERT_EQ(SSL_renegotiate(c.client.native()), 1);
    EXPECT_FALSE(c.client.Handshake());
    ERR_clear_error();
    ASSERT_TRUE(Ready(read));
    const Outcome got = read.get();
    EXPECT_TRUE(got.ec) << "the read ends with the client's failed renegotiation";
    EXPECT_EQ(got.bytes, 0u);
}

// The server's shutdown sends its close_notify and ends once the client's has come.
TEST(TlsStream, ShutdownExchangesCloseNotify)
{
    ASSERT_TRUE(TestSupport::GetDevCert().ok);
    Connected c;
    ASSERT_TRUE(c.handshaken);
    auto shutdown = c.server.Shutdown();
    EXPECT_TRUE(c.client.ReadsCloseNotify());
    EXPECT_FALSE(Ready(shutdown, 0ms)) << "the client's close_notify has not been sent yet";
    c.client.Send(c.client.CloseNotify());
    ASSERT_TRUE(Ready(shutdown));
    EXPECT_FALSE(shutdown.get().ec);
}

// Closing ends what is in flight, and nothing after it reaches the closed descriptor, even once
// the number stands for another socket.
TEST(TlsStream, CloseEndsOperationsInFlight)
{
    ASSERT_TRUE(TestSupport::GetDevCert().ok);
    Connected c;
    ASSERT_TRUE(c.handshaken);
    const int descriptor = c.server.stream().socket().native_handle();
    auto read = c.server.Read();
    c.server.Close();
    ASSERT_TRUE(Ready(read));
    EXPECT_EQ(read.get().ec, asio::error::operation_aborted);

    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, other), 0);
    if (other[0] != descriptor)  // the number may have been taken again already
    {
        ASSERT_EQ(dup2(other[0], descriptor), descriptor);
        ::close(other[0]);
    }
    const std::string stranger = c.client.Seal("another connection's bytes");
    ASSERT_EQ(::send(other[1], stranger.data(), stranger.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(stranger.size()));
    auto after = c.server.Read();
    ASSERT_TRUE(Ready(after));
    const Outcome got = after.get();
    EXPECT_EQ(got.ec, asio::error::bad_descriptor) << got.ec.message();
    EXPECT_EQ(got.bytes, 0u);
    ::close(descriptor);
    ::close(other[1]);
}
