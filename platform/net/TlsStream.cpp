#include "platform/net/TlsStream.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace Net::Detail
{
namespace
{
// The socket's own descriptor, read and written without blocking. Ours rather than OpenSSL's
// socket BIO so that a write to a peer that has gone raises no SIGPIPE.
int Descriptor(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

bool WouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

int SocketWrite(BIO* bio, const char* data, int size)
{
    BIO_clear_retry_flags(bio);
    for (;;)
    {
        const ssize_t n =
            ::send(Descriptor(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
        if (n >= 0)
        {
            return static_cast<int>(n);
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (WouldBlock())
        {
            BIO_set_retry_write(bio);
        }
        return -1;
    }
}

int SocketRead(BIO* bio, char* data, int size)
{
    BIO_clear_retry_flags(bio);
    for (;;)
    {
        const ssize_t n = ::recv(Descriptor(bio), data, static_cast<std::size_t>(size), 0);
        if (n > 0)
        {
            return static_cast<int>(n);
        }
        if (n == 0)
        {
            // Lets OpenSSL tell an end without close_notify from a reset.
            BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
            return 0;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (WouldBlock())
        {
            BIO_set_retry_read(bio);
        }
        return -1;
    }
}

long SocketControl(BIO* bio, int command, long, void*)
{
    switch (command)
    {
        case BIO_CTRL_FLUSH:
            return 1;  // nothing is held back: every write goes straight to the socket
        case BIO_CTRL_EOF:
            return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
        default:
            return 0;
    }
}

BIO_METHOD* SocketMethod()
{
    static BIO_METHOD* const method = []
    {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "holdout socket");
        if (m != nullptr)
        {
            BIO_meth_set_write(m, SocketWrite);
            BIO_meth_set_read(m, SocketRead);
            BIO_meth_set_ctrl(m, SocketControl);
        }
        return m;
    }();
    return method;
}

// What a failed call into OpenSSL means, in the error codes Asio's own TLS stream uses, so that
// the WebSocket and HTTP layers above read an end of stream as they expect to.
beast::error_code Failure(int code, int savedErrno)
{
    const unsigned long queued = ERR_get_error();
    if (code == SSL_ERROR_ZERO_RETURN)
    {
        return asio::error::eof;
    }
    if (queued != 0)
    {
        if (ERR_GET_LIB(queued) == ERR_LIB_SSL &&
            ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        {
            return ssl::error::stream_truncated;
        }
        return {static_cast<int>(queued), asio::error::get_ssl_category()};
    }
    if (code == SSL_ERROR_SYSCALL && savedErrno != 0)
    {
        return {savedErrno, boost::system::system_category()};
    }
    // The peer went away without a close_notify.
    return ssl::error::stream_truncated;
}
}  // namespace

void TlsStream::Configure(ssl::context& context)
{
    beast::error_code ignored;
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                            ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                            ssl::context::no_tlsv1_1,
                        ignored);
    SSL_CTX* native = context.native_handle();
    // A client that asks to renegotiate gets a refusal: it would hold the connection's
    // handshake state again, and the client never needs it.
    SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION);
    // A write that waits for the socket is tried again from a copy of its bytes, not from
    // where they first were.
    SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A record's head and body come in one read, not two; what is read ahead is still
    // consumed before the buffer goes back.
    SSL_CTX_set_read_ahead(native, 1);
}

std::vector<unsigned char>& TlsStream::Scratch()
{
    thread_local std::vector<unsigned char> scratch;
    return scratch;
}

TlsStream::TlsStream(tcp::socket socket, ssl::context& context)
    : socket_(std::move(socket)),
      ssl_(SSL_new(context.native_handle())),
      deadline_(socket_.get_executor())
{
    beast::error_code ignored;
    socket_.non_blocking(true, ignored);
    BIO* bio = ssl_ != nullptr && SocketMethod() != nullptr ? BIO_new(SocketMethod()) : nullptr;
    if (bio == nullptr)
    {
        SSL_free(ssl_);
        ssl_ = nullptr;
        return;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket_.native_handle())));
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_accept_state(ssl_);
}

TlsStream::~TlsStream()
{
    SSL_free(ssl_);
}

void TlsStream::expires_after(std::chrono::steady_clock::duration after)
{
    if (!alive_)
    {
        alive_ = std::make_shared<TlsStream*>(this);
    }
    deadline_.expires_after(after);
    deadline_.async_wait(
        [alive = std::weak_ptr<TlsStream*>(alive_)](const beast::error_code& ec)
        {
            if (auto stream = alive.lock(); stream && !ec)
            {
                (*stream)->close();
            }
        });
}

void TlsStream::expires_never()
{
    deadline_.cancel();
    alive_.reset();
}

void TlsStream::close()
{
    expires_never();
    beast::error_code ignored;
    socket_.close(ignored);
}

TlsStream::Attempt TlsStream::Try(Step step, asio::mutable_buffer buffer)
{
    // Once closed, the descriptor may already belong to another connection.
    if (!socket_.is_open())
    {
        return Attempt{false, tcp::socket::wait_read, asio::error::bad_descriptor, 0};
    }
    if (ssl_ == nullptr)
    {
        return Attempt{false, tcp::socket::wait_read, asio::error::no_memory, 0};
    }
    const bool transfers = step == Step::Read || step == Step::Write;
    if (transfers && buffer.size() == 0)
    {
        return Attempt{};
    }
    // A failure is told apart by what it queued, so the queue must be empty first; it almost
    // always is, and looking costs far less than clearing.
    if (ERR_peek_error() != 0)
    {
        ERR_clear_error();
    }
    errno = 0;
    std::size_t bytes = 0;
    int result = 0;
    switch (step)
    {
        case Step::Handshake:
            result = SSL_do_handshake(ssl_);
            break;
        case Step::Read:
            result = SSL_read_ex(ssl_, buffer.data(), buffer.size(), &bytes);
            break;
        case Step::Write:
            result = SSL_write_ex(ssl_, buffer.data(), buffer.size(), &bytes);
            break;
        case Step::Shutdown:
            // 0: our close_notify is out; the second call waits for the peer's.
            result = SSL_shutdown(ssl_);
            if (result == 0)
            {
                result = SSL_shutdown(ssl_);
            }
            if (result == 0)
            {
                return Attempt{true, tcp::socket::wait_read, {}, 0};
            }
            break;
    }
    const int savedErrno = errno;
    if (result == 1)
    {
        return Attempt{false, tcp::socket::wait_read, {}, bytes};
    }
    const int code = SSL_get_error(ssl_, result);
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
    {
        const auto direction =
            code == SSL_ERROR_WANT_READ ? tcp::socket::wait_read : tcp::socket::wait_write;
        return Attempt{true, direction, {}, 0};
    }
    return Attempt{false, tcp::socket::wait_read, Failure(code, savedErrno), 0};
}

}  // namespace Net::Detail
